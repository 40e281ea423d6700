#pragma once
// Writing a file so that readers see either the old contents or the new, never a part: the
// bytes go to a temporary file beside it, which then replaces it in one rename.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace lumera::host {

// Creates or replaces `path` with `bytes`. On failure the file is left as it was, no
// temporary file remains, and the text names the step and the system's reason.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view bytes);

}  // namespace lumera::host
