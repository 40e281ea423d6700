#pragma once
// The page's static build, compressed file by file with Brotli and compiled into the
// executable. The table behind `find_stored_file` is generated at build time.

#include <cstddef>
#include <span>
#include <string_view>

namespace lumera::host {

struct StoredFile {
    std::string_view path;                  // absolute, begins with "/"
    std::span<const unsigned char> brotli;  // the compressed bytes
    std::size_t size;                       // decompressed size
};

// The stored file with exactly this absolute path, or nullptr. Constant time.
const StoredFile* find_stored_file(std::string_view path);

}  // namespace lumera::host
