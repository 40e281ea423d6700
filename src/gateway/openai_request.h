#pragma once
// The OpenAI Chat Completions request: a body that forces one call of get_python_code, and
// the four headers.

#include "gateway/conversation.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway::openai {

inline constexpr std::string_view default_model = "gpt-4o";

// The compact JSON body for the assembled list, asking `model`.
std::string request_body(const Conversation& list, std::string_view model);

// How a refusal of the key names it.
inline constexpr std::string_view key_name = "The OpenAI API key";

// Header lines, the bearer key among them.
std::vector<std::string> request_headers(std::string_view key);

}  // namespace lumera::gateway::openai
