#pragma once
// Whether a service's key can travel in a header value.

#include <optional>
#include <string>
#include <string_view>

namespace lumera::gateway {

// Why the key cannot stand in a header value, if it cannot, naming it as `key_name` (for
// example "The OpenAI API key"). The key itself is never named.
std::optional<std::string> key_problem(std::string_view key, std::string_view key_name);

}  // namespace lumera::gateway
