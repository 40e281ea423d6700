/*
 * Turns an assembled conversation and a key into the JSON text and header lines of a chat request;
 * the two functions share no state and may be called in either order.
 */
#include "gateway/openai_request.h"

#include <nlohmann/json.hpp>

namespace lumera::gateway::openai {

std::string request_body(const Conversation& list, std::string_view model) {
    using nlohmann::ordered_json;
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    ordered_json messages = ordered_json::array();
    for (const ChatMessage& message : list) {
        messages.push_back({{"content", message.content}, {"role", message.role}});
    }
    ordered_json code = {{"type", "string"},
                         {"description", "JSON formatted string of Python source code to execute."}};
    ordered_json function = {{"name", "get_python_code"},
                             {"description", "The function to call to generate a Python code cell."},
                             {"parameters",
                              {{"type", "object"},
                               {"properties", {{"code", code}}},
                               {"required", ordered_json::array({"code"})}}}};
    // The name under function_call must match the one declared in `function`, so change both
    // together.
    ordered_json body = {{"messages", std::move(messages)},
                         {"model", std::string(model)},
                         {"function_call", {{"name", "get_python_code"}}},
                         {"functions", ordered_json::array({std::move(function)})},
                         {"stream", true}};
    // With the replace handler, invalid UTF-8 in a message, such as a lone 0xFF byte, becomes
    // U+FFFD; the default handler would throw.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> request_headers(std::string_view key) {
    std::string authorization = "authorization: Bearer ";
    // The key goes in last: a later append could reallocate and leave its bytes in the freed
    // buffer.
    authorization += key;
    // Moved, never copied: a copy of the key would outlive the wiping of the request.
    std::vector<std::string> headers;
    // Room for all four lines keeps the vector from reallocating; raise it when adding a header.
    headers.reserve(4);
    headers.push_back(std::move(authorization));
    headers.emplace_back("OpenAI-Beta: assistants=v2");
    headers.emplace_back("content-type: application/json");
    headers.emplace_back("accept: */*");
    return headers;
}

}  // namespace lumera::gateway::openai
