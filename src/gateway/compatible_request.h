#pragma once
// Speaking to a server that offers OpenAI's Chat Completions API at an address of its own:
// the address it must have, the request body and the headers.

#include "gateway/conversation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway::compatible {

// Why the address cannot be used, if it cannot: only http and https, and no user name or
// password in it (it would travel, and show, with every request).
std::optional<std::string> address_problem(std::string_view address);

// A plain streamed chat request: no function to call, as many such servers refuse one; the
// prompt asks for the code as JSON and the reply is read whichever way the code comes.
std::string request_body(const Conversation& list, const std::optional<std::string>& model);

// How a refusal of the key names it, apart from OpenAI's own.
inline constexpr std::string_view key_name = "The OpenAI-compatible server's API key";

// The bearer key only when there is one.
std::vector<std::string> request_headers(std::string_view key);

}  // namespace lumera::gateway::compatible
