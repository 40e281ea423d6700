#pragma once
// The Python runtime's files kept on this computer, so that later starts need no network.
// Each file is stored under "<sha256>-<name>", its SHA-256 digest in lowercase hex and its
// own name; its bytes are checked against that digest when stored and whenever they are read.
// One copy is kept of each name: a file whose digest is not known ahead (a reply of the
// package index) can then be read by its name alone.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::host {

// Why a read found no usable file.
enum class CacheMiss {
    absent,   // never stored, or removed
    damaged,  // its bytes no longer match its digest; the file has been removed
};

class RuntimeCache {
public:
    explicit RuntimeCache(std::filesystem::path directory);

    // Whether `file` is a file name of letters, digits and "._+-", not hidden.
    static bool valid_file(std::string_view file);
    // Whether `name` is a digest, "-" and a valid file name.
    static bool valid_name(std::string_view name);

    // Writes the file atomically (the directory made first, readable by the user alone),
    // unless the name is invalid or the bytes do not match its digest, then removes any copy
    // of the same file under another digest.
    std::expected<void, std::string> store(std::string_view name, std::string_view bytes) const;

    std::expected<std::string, CacheMiss> read(std::string_view name) const;
    // The kept copy of `file` under whichever digest it was stored, checked like read().
    std::expected<std::string, CacheMiss> read_file(std::string_view file) const;

    // Bytes on disk, 0 when nothing is kept.
    std::uintmax_t size() const;

    // Removes every kept file; the next start downloads them again.
    std::expected<void, std::string> remove_all() const;

private:
    // The names of the kept files whose file name is `file`.
    std::vector<std::string> copies_of(std::string_view file) const;

    std::filesystem::path directory_;
};

// Where the page reads kept files on the app origin: this path, then the file's name.
inline constexpr std::string_view runtime_files_path = "/runtime-files/";

// The kept file's name a request to the app origin asks for, if it asks for one (query and
// fragment ignored, nothing percent-decoded: a valid name needs no escapes).
std::optional<std::string> requested_runtime_file(std::string_view uri, std::string_view origin);

// The SHA-256 digest of `bytes`, in lowercase hex.
std::string sha256_hex(std::string_view bytes);

}  // namespace lumera::host
