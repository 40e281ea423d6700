#pragma once
// The saved-conversation commands: list, load, save, delete one, delete all. Each is decoded
// and answered on a worker, so a large conversation never holds up the window.

#include "host/reply.h"

#include <nlohmann/json_fwd.hpp>

#include <string_view>

namespace lumera::host {

struct BridgeServices;

// Answers `command` when it is one of these and returns true; false leaves it to the caller.
bool conversation_command(std::string_view command, nlohmann::json& args, const BridgeServices& services,
                          const Reply& reply);

}  // namespace lumera::host
