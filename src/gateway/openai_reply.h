#pragma once
// Reading the OpenAI service's replies: the chat completion, the error object, and the code
// inside the forced function call.

#include "gateway/console.h"
#include "gateway/gateway.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace lumera::gateway::openai {

struct FunctionCall {
    std::string name;
    std::string arguments;
};

// What the command needs from an accepted completion: whether there was a choice at all,
// and the first choice's function call and text content.
struct Completion {
    bool has_choices = false;
    std::optional<FunctionCall> first_call;
    std::string content{};
};

// Fails with the reader's description when the body is not an acceptable completion.
std::expected<Completion, std::string> decode_completion(std::string_view body);

struct ApiError {
    std::optional<std::string> type;
    std::string message;
};

std::expected<ApiError, std::string> decode_api_error(std::string_view body);

// The failure text of a reply that is not the completion it should be.
std::string deserialize_failure(std::string_view description);

// `Some("type"): message` or `None: message`.
std::string api_error_text(const ApiError& error);

// The code of an accepted completion, writing the console lines of the arguments.
Answer code_from_completion(Completion completion, const Console& console);

}  // namespace lumera::gateway::openai
