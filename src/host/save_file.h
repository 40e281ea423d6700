#pragma once
// The save_file command: the page hands over a suggested name and the contents; the user
// picks where they go; the file is written atomically off the main thread.

#include "host/reply.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace lumera::host {

struct BridgeServices;

// A name that stays in the folder it is joined to: not empty, not "." or "..", no "/" or NUL,
// at most 255 bytes.
bool is_plain_file_name(std::string_view name);

// Arguments `name`, `data` and `encoding` ("text" or "base64"). Answers the written path, or
// null when the user cancelled.
void save_file(const nlohmann::json& args, const BridgeServices& services, const Reply& reply);

}  // namespace lumera::host
