#pragma once
// The commands over the user's files: the last chooser's files, checking a file against what
// was recorded of it, and asking the user to locate one that moved.

#include "host/reply.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace lumera::host {

struct BridgeServices;

// Answers `command` when it is one of these and returns true; false leaves it to the caller.
bool file_command(std::string_view command, const nlohmann::json& args, const BridgeServices& services,
                  const Reply& reply);

}  // namespace lumera::host
