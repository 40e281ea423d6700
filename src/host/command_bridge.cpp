#include "host/command_bridge.h"

#include "host/arguments.h"
#include "host/web_address.h"

#include <array>
#include <utility>

namespace lumera::host {
namespace {

constexpr std::string_view refused = "calls to the host are not allowed from this page";

// Compares every byte whatever the first difference, so timing does not leak the token.
bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

using Field = std::string gateway::Question::*;
using Arguments = std::array<std::pair<const char*, Field>, 4>;

// The decoding order of each model command, which decides which failure comes first.
constexpr Arguments openai_arguments{{{"apiKeyOrPort", &gateway::Question::apiKeyOrPort},
                                      {"question", &gateway::Question::question},
                                      {"csvData", &gateway::Question::csvData},
                                      {"messages", &gateway::Question::messages}}};
constexpr Arguments ollama_arguments{{{"question", &gateway::Question::question},
                                      {"csvData", &gateway::Question::csvData},
                                      {"messages", &gateway::Question::messages},
                                      {"apiKeyOrPort", &gateway::Question::apiKeyOrPort}}};

Answer as_answer(const gateway::Answer& answer) {
    if (answer) return nlohmann::json(*answer);
    return std::unexpected(answer.error());
}

}  // namespace

CommandBridge::CommandBridge(std::string token, BridgeServices services)
    : token_(std::move(token)), services_(std::move(services)) {}

void CommandBridge::handle(std::string_view message, bool trusted_frame, const Reply& reply) const {
    const auto call = nlohmann::json::parse(message, nullptr, false);
    const bool well_formed = call.is_object() && call.contains("token") && call["token"].is_string() &&
                             call.contains("command") && call["command"].is_string();
    if (!trusted_frame || !well_formed || !same_token(call["token"].get_ref<const std::string&>(), token_)) {
        reply(std::unexpected(std::string(refused)));
        return;
    }
    const auto& command = call["command"].get_ref<const std::string&>();
    const nlohmann::json args = call.contains("args") ? call["args"] : nlohmann::json::object();

    if (command == "ask_openai") return ask_model(true, args, reply);
    if (command == "ask_ollama") return ask_model(false, args, reply);
    if (command == "open_url") return open_url(args, reply);
    if (command == "load_openai_key") return load_openai_key(reply);
    if (command == "save_openai_key") return save_openai_key(args, reply);
    if (command == "request_address") return request_address(args, reply);
    reply(std::unexpected("command " + command + " not found"));
}

void CommandBridge::ask_model(bool openai, nlohmann::json args, const Reply& reply) const {
    // Decoding happens on the worker too: the main thread only queues the task.
    services_.on_worker([this, openai, args = std::move(args), reply] {
        const char* command = openai ? "ask_openai" : "ask_ollama";
        gateway::Question question;
        for (const auto& [key, field] : openai ? openai_arguments : ollama_arguments) {
            auto value = string_argument(args, key, command);
            if (!value) {
                services_.on_main([reply, failure = value.error()] { reply(std::unexpected(failure)); });
                return;
            }
            question.*field = std::move(*value);
        }
        auto deliver = [on_main = services_.on_main, reply](gateway::Answer answer) {
            on_main([reply, answer = std::move(answer)] { reply(as_answer(answer)); });
        };
        (openai ? services_.ask_openai : services_.ask_ollama)(std::move(question), std::move(deliver));
    });
}

void CommandBridge::open_url(const nlohmann::json& args, const Reply& reply) const {
    const auto url = string_argument(args, "url", "open_url");
    if (!url) return reply(std::unexpected(url.error()));
    if (!is_web_address(*url) || !services_.start_url_opener(*url)) {
        return reply(std::unexpected(std::string("Failed to open URL")));
    }
    reply(nlohmann::json(nullptr));
}

void CommandBridge::load_openai_key(const Reply& reply) const {
    services_.credentials->load([reply](auto result) {
        if (!result) return reply(std::unexpected(result.error()));
        reply(*result ? nlohmann::json(**result) : nlohmann::json(nullptr));
    });
}

void CommandBridge::save_openai_key(const nlohmann::json& args, const Reply& reply) const {
    auto key = string_argument(args, "key", "save_openai_key");
    if (!key) return reply(std::unexpected(key.error()));
    services_.credentials->save(std::move(*key), [reply](auto result) {
        if (!result) return reply(std::unexpected(result.error()));
        reply(nlohmann::json(nullptr));
    });
}

void CommandBridge::request_address(const nlohmann::json& args, const Reply& reply) const {
    const auto service = string_argument(args, "service", "request_address");
    if (!service) return reply(std::unexpected(service.error()));
    if (*service == "openai") return reply(nlohmann::json(gateway::openai_address()));
    if (*service != "ollama") return reply(std::unexpected("unknown service " + *service));
    const auto address = string_argument(args, "address", "request_address");
    if (!address) return reply(std::unexpected(address.error()));
    reply(nlohmann::json(gateway::ollama_address(*address)));
}

}  // namespace lumera::host
