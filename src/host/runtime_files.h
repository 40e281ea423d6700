#pragma once
// The bridge commands over the runtime's kept files: store one the page has fetched and
// checked, tell their size, remove them all.

#include "host/reply.h"

#include <nlohmann/json_fwd.hpp>

namespace lumera::host {

struct BridgeServices;

// {name, data}: data is the file's bytes in base64; stored only if they match the name's digest.
void store_runtime_file(const nlohmann::json& args, const BridgeServices& services, const Reply& reply);
// Answers with the bytes kept on disk, a number.
void runtime_files_size(const BridgeServices& services, const Reply& reply);
void remove_runtime_files(const BridgeServices& services, const Reply& reply);

}  // namespace lumera::host
