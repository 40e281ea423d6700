#pragma once
// The OpenAI Chat Completions request: a body that forces one call of get_python_code, and
// the four headers.

#include "gateway/conversation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway::openai {

inline constexpr std::string_view default_model = "gpt-4o";

// The compact JSON body for the assembled list, asking `model`.
std::string request_body(const Conversation& list, std::string_view model);

// Why the key cannot stand in a header value, if it cannot. The key itself is never named.
std::optional<std::string> key_problem(std::string_view key);

// Header lines, the bearer key among them.
std::vector<std::string> request_headers(std::string_view key);

}  // namespace lumera::gateway::openai
