#pragma once
// Reading the Ollama server's chat reply and the JSON object the model wrote into it.

#include "gateway/conversation.h"
#include "gateway/gateway.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumera::gateway::ollama {

struct Response {
    std::string model;
    std::string created_at;
    ChatMessage message;
    bool done = false;
    std::optional<uint64_t> total_duration;
    std::optional<uint64_t> load_duration;
    std::optional<uint64_t> prompt_eval_count;
    std::optional<uint64_t> prompt_eval_duration;
    std::optional<uint64_t> eval_count;
    std::optional<uint64_t> eval_duration;
};

// Fails with the reader's description when the body is not an acceptable reply.
std::expected<Response, std::string> decode_response(std::string_view body);

// The failure text of a reply that could not be read as a chat reply.
std::string body_failure(std::string_view description);

// Two-space pretty JSON of the conversation (role, then content) and of the reply (all ten
// keys in record order, absent numbers as null), for the console lines.
std::string pretty_json(const Conversation& conversation);
std::string pretty_json(Response& response);  // hands the content back when done

// The string under "code" in the model's JSON content.
Answer code_from_content(std::string_view content);

}  // namespace lumera::gateway::ollama
