#pragma once
// Reading the stored page files: each request decompresses its file anew (only the first
// files of the page are decompressed ahead, see decompressed_ahead.h); nothing is cached and
// nothing is written to disk.

#include "host/stored_files.h"

#include <expected>
#include <string>

namespace lumera::host {

std::expected<std::string, std::string> decompress(const StoredFile& file);

}  // namespace lumera::host
