#include "gateway/ollama_models.h"

#include <nlohmann/json.hpp>

namespace lumera::gateway::ollama {
namespace {

// Only suggestions hang on this: an unresponsive address must not keep the field waiting.
constexpr std::chrono::milliseconds list_timeout{5000};
constexpr std::size_t max_list_body = 4 * 1024 * 1024;

}  // namespace

ModelList decode_model_names(std::string_view body) {
    const auto reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) return std::unexpected(std::string("the reply is not JSON"));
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
    http::Request request{.url = std::move(address) + "/api/tags",
                          .method = http::Method::Get,
                          .headers = {"accept: application/json"},
                          .body = {},
                          .max_body = max_list_body,
                          .timeout = list_timeout};
    engine.post(std::move(request), [reply = std::move(reply)](http::Result result) {
        if (!result) {
            const bool sent = result.error().stage == http::Failure::Stage::Body;
            return reply(std::unexpected((sent ? "Failed to parse response: " : "Failed to send request: ") +
                                         result.error().description));
        }
        if (result->status < 200 || result->status >= 300) {
            return reply(std::unexpected("Failed to list models: the server answered with status " +
                                         std::to_string(result->status)));
        }
        auto names = decode_model_names(result->body);
        if (!names) return reply(std::unexpected("Failed to parse response: " + names.error()));
        reply(std::move(*names));
    });
}

}  // namespace lumera::gateway::ollama
