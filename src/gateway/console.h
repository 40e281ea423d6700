#pragma once
// The gateway's console lines: one fixed label and one value in literal quoting per line.

#include <functional>
#include <string_view>

namespace lumera::gateway {

// Receives one finished line, without its line feed.
using Console = std::function<void(std::string_view line)>;

// Writes each line to standard output and flushes it, so it shows while a command waits.
Console standard_output();

}  // namespace lumera::gateway
