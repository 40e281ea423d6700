#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumera::host {

// Decodes standard base64 (RFC 4648 alphabet, "=" padding to a multiple of four). Anything
// else, white space included, gives nullopt rather than a guess.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace lumera::host
