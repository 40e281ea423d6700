# Fails when clang-format would change any C++ file git tracks, naming each file and line.
# Run by the format-check target, which passes CLANG_FORMAT, GIT and SOURCE_DIR.
if(NOT CLANG_FORMAT)
  message(FATAL_ERROR "format-check: clang-format not found (Debian package clang-format)")
endif()
if(NOT GIT)
  message(FATAL_ERROR "format-check: git not found; the files to check are the ones git tracks")
endif()

execute_process(
  COMMAND "${GIT}" ls-files -- "*.cpp" "*.cc" "*.cxx" "*.h" "*.hpp"
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_VARIABLE listed
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE listing_result)
if(NOT listing_result EQUAL 0)
  message(FATAL_ERROR "format-check: git ls-files failed in ${SOURCE_DIR}: ${listing_error}")
endif()
string(STRIP "${listed}" listed)
if(listed STREQUAL "")
  message(FATAL_ERROR "format-check: git lists no C++ files in ${SOURCE_DIR}")
endif()
string(REPLACE "\n" ";" files "${listed}")
list(LENGTH files count)

execute_process(
  COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE format_result)
if(NOT format_result EQUAL 0)
  message(FATAL_ERROR "format-check: the files above differ from .clang-format; "
                      "run `clang-format -i` on them (Debian 12's clang-format 14 is the reference)")
endif()
message(STATUS "format-check: ${count} C++ files match .clang-format")
