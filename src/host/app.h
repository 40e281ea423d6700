#pragma once

#include <expected>
#include <string>

namespace lumera::host {

// Builds the configuration, opens the window and runs until it closes.
std::expected<void, std::string> run_app();

}  // namespace lumera::host
