/*
 * Asks an Ollama server's /api/tags for its models through fetch_model_names, with
 * decode_model_names picking the names out of the reply.
 */
#include "gateway/ollama_models.h"

#include "gateway/model_list.h"

#include <nlohmann/json.hpp>

namespace lumera::gateway::ollama {

ModelList decode_model_names(std::string_view body) {
    // With exceptions turned off, a malformed body gives a discarded value, which the next check
    // turns into a failure text.
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) return std::unexpected(std::string("the reply is not JSON"));
    // The contains test must precede the lookup: [] on a const json with an absent key is
    // undefined.
    if (!reply.is_object() || !reply.contains("models") || !reply["models"].is_array()) {
        return std::unexpected(std::string("the reply has no list of models"));
    }
    std::vector<std::string> names;
    for (const auto& entry : reply["models"]) {
        if (entry.is_object() && entry.contains("name") && entry["name"].is_string()) {
            names.push_back(entry["name"].get<std::string>());
        }
    }
    return names;
}

void list_models(std::string address, std::function<void(ModelList)> reply, http::Engine& engine) {
    // The same plain concatenation as the chat request, so both reach the same server.
    fetch_model_names(std::move(address) + "/api/tags", {}, decode_model_names, std::move(reply), engine);
}

}  // namespace lumera::gateway::ollama
