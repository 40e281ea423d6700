#pragma once
// The gateway's console lines: one fixed label and one value in literal quoting per line.

#include <functional>
#include <optional>
#include <string_view>

namespace lumera::gateway {

// Receives one line, without its line feed: `label` as written, then `value`, when there
// is one, in literal quoting. The sink does the quoting, so a value of megabytes is never
// copied whole into a line.
using Console = std::function<void(std::string_view label, std::optional<std::string_view> value)>;

// Writes each line to standard output and flushes it, so it shows while a command waits.
Console standard_output();

}  // namespace lumera::gateway
