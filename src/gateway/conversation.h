#pragma once
// Decoding of the page's conversation and assembly of the list sent to a model.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway {

// One chat message. After strict decoding `role` is one of "system", "user", "assistant";
// after lenient decoding it is whatever text the page sent.
struct ChatMessage {
    std::string role;
    std::string content;
    bool operator==(const ChatMessage&) const = default;
};

using Conversation = std::vector<ChatMessage>;

// The OpenAI backend's decoding: roles limited to the three the service knows.
std::expected<Conversation, std::string> decode_strict(std::string_view messages);
// The Ollama backend's decoding: any string role passes through unchanged.
std::expected<Conversation, std::string> decode_lenient(std::string_view messages);

// System message first, then the conversation unchanged, then the question as typed.
Conversation assemble(std::string system_text, Conversation conversation, std::string question);

}  // namespace lumera::gateway
