/*
 * Fetches the names of the models a server offers with one GET and a tolerant reading of its JSON
 * reply. list_models checks the key, then the address, and passes a usable request to
 * fetch_model_names with decode_model_names as the reader of the body. A refusal reaches the same
 * callback through the engine's timer instead.
 */
#include "gateway/compatible_models.h"

#include "common/wipe.h"
#include "gateway/compatible_request.h"
#include "gateway/key_check.h"
#include "gateway/model_list.h"

#include <nlohmann/json.hpp>

namespace lumera::gateway::compatible {

ModelList decode_model_names(std::string_view body) {
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) return std::unexpected(std::string("the reply is not JSON"));
    if (!reply.is_object() || !reply.contains("data") || !reply["data"].is_array()) {
        return std::unexpected(std::string("the reply has no list of models"));
    }
    // A data array holding ids "a" and 7 gives just "a"; an empty array gives an empty list, not a
    // failure.
    std::vector<std::string> names;
    for (const auto& entry : reply["data"]) {
        if (entry.is_object() && entry.contains("id") && entry["id"].is_string()) {
            names.push_back(entry["id"].get<std::string>());
        }
    }
    return names;
}

void list_models(std::string address, std::string key, std::function<void(ModelList)> reply,
                 http::Engine& engine) {
    auto problem = key_problem(key, key_name);
    if (!problem) problem = address_problem(address);
    std::vector<std::string> headers;
    if (!problem) {
        headers = request_headers(key);
        headers.pop_back();  // the list's own accept line replaces the chat's
    }
    // The headers are built by now, so the key is wiped on both paths.
    common::wipe(key);
    if (problem) {
        // The zero delay moves the refusal to the I/O thread, so reply does not run inside this
        // call.
        return engine.after(
            std::chrono::nanoseconds(0),
            [reply = std::move(reply), problem = std::move(*problem)] { reply(std::unexpected(problem)); });
    }
    fetch_model_names(std::move(address) + "/models", std::move(headers), decode_model_names,
                      std::move(reply), engine);
}

}  // namespace lumera::gateway::compatible
