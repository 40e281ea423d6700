/*
 * Sends one GET for a list of models and turns the way it ends into one reply: a transport
 * failure, a status outside 2xx, an undecodable body or the names.
 */
#include "gateway/model_list.h"

namespace lumera::gateway {
namespace {

constexpr std::chrono::milliseconds list_timeout{5000};
constexpr std::size_t max_list_body = 4 * 1024 * 1024;

}  // namespace

void fetch_model_names(std::string url, std::vector<std::string> headers, ModelNames decode,
                       std::function<void(ModelList)> reply, http::Engine& engine) {
    headers.emplace_back("accept: application/json");
    http::Request request{.url = std::move(url),
                          .method = http::Method::Get,
                          .headers = std::move(headers),
                          .body = {},
                          .max_body = max_list_body,
                          .timeout = list_timeout};
    engine.post(std::move(request), [decode, reply = std::move(reply)](http::Result result) {
        if (!result) {
            // Only a failure at the Body stage counts as a request that was sent, so it is worded
            // as a parsing failure; the other stages read as a failure to send.
            const bool sent = result.error().stage == http::Failure::Stage::Body;
            return reply(std::unexpected((sent ? "Failed to parse response: " : "Failed to send request: ") +
                                         result.error().description));
        }
        // 200 to 299 pass; a 404 is reported by its number and its body is not decoded.
        if (result->status < 200 || result->status >= 300) {
            return reply(std::unexpected("Failed to list models: the server answered with status " +
                                         std::to_string(result->status)));
        }
        auto names = decode(result->body);
        if (!names) return reply(std::unexpected("Failed to parse response: " + names.error()));
        reply(std::move(*names));
    });
}

}  // namespace lumera::gateway
