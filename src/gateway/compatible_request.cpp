/*
 * Checks a server address and builds the body and header lines of a chat request. The functions
 * share no state, but callers rely on the order of the header lines.
 */
#include "gateway/compatible_request.h"

#include <nlohmann/json.hpp>

namespace lumera::gateway::compatible {

std::optional<std::string> address_problem(std::string_view address) {
    const auto scheme_end = address.find("://");
    // Without "://" the scheme is empty and the test below returns, so scheme_end + 3 is never
    // computed from npos.
    const std::string_view scheme = scheme_end == std::string_view::npos ? "" : address.substr(0, scheme_end);
    if (scheme != "http" && scheme != "https") {
        return "The server address must start with http:// or https://, for example http://127.0.0.1:8080/v1";
    }
    const std::string_view rest = address.substr(scheme_end + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty()) return std::string("The server address has no host");
    if (authority.find('@') != std::string_view::npos) {
        return std::string(
            "The server address must not hold a user name or password; put the key in \"API key\"");
    }
    return std::nullopt;
}

std::string request_body(const Conversation& list, const std::optional<std::string>& model) {
    using nlohmann::ordered_json;
    ordered_json messages = ordered_json::array();
    for (const ChatMessage& message : list) {
        messages.push_back({{"role", message.role}, {"content", message.content}});
    }
    ordered_json body = ordered_json::object();
    if (model) body["model"] = *model;
    body["messages"] = std::move(messages);
    body["stream"] = true;
    // Invalid UTF-8 in a message is replaced, where the default handler would throw.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> request_headers(std::string_view key) {
    std::vector<std::string> headers;
    // Room for the three possible lines, so the vector does not reallocate while it holds the key.
    headers.reserve(3);
    if (!key.empty()) {
        std::string authorization = "authorization: Bearer ";
        authorization += key;
        // Moved, never copied: a copy of the key would outlive the wiping of the request.
        headers.push_back(std::move(authorization));
    }
    headers.emplace_back("content-type: application/json");
    // Must stay last: list_models removes it with pop_back.
    headers.emplace_back("accept: */*");
    return headers;
}

}  // namespace lumera::gateway::compatible
