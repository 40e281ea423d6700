#pragma once
// Reading the reply of a server that speaks OpenAI's API, whichever way its model gives the
// code: a function call's arguments, a JSON object with "code" in the content, or a fenced
// Python block in the content. Prose without code becomes code that prints it.

#include "gateway/console.h"
#include "gateway/gateway.h"
#include "gateway/openai_reply.h"

#include <expected>
#include <string>
#include <string_view>

namespace lumera::gateway::compatible {

// A whole (unstreamed) completion; such servers add members of their own, which are ignored.
std::expected<openai::Completion, std::string> decode_completion(std::string_view body);

// The code of the first choice.
Answer code_from_completion(openai::Completion completion, const Console& console);

// The code in a message's text content, as above.
Answer code_from_text(std::string_view content);

}  // namespace lumera::gateway::compatible
