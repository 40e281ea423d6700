#pragma once
// The host side of the command bridge: receives each page call on the main thread,
// dispatches it by exact name, decodes its arguments and answers it exactly once.

#include "gateway/gateway.h"
#include "host/reply.h"
#include "platform/credential_store.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumera::host {

using Task = std::function<void()>;

// What the commands reach outside the bridge; the tests put stand-ins here.
struct BridgeServices {
    std::function<void(Task)> on_worker;  // a worker-pool thread
    std::function<void(Task)> on_main;    // the main thread, never inline
    std::function<bool(const std::string& url)> start_url_opener;
    std::function<void(gateway::Question, gateway::Reply)> ask_openai;
    std::function<void(gateway::Question, gateway::Reply)> ask_ollama;
    platform::CredentialStore* credentials = nullptr;
};

class CommandBridge {
public:
    CommandBridge(std::string token, BridgeServices services);

    // `message` is the JSON text the bridge script posts: {"token", "command", "args"}.
    // `trusted_frame` is false when the web view is showing a page off the app origin.
    void handle(std::string_view message, bool trusted_frame, const Reply& reply) const;

private:
    void ask_model(bool openai, nlohmann::json args, const Reply& reply) const;
    void open_url(const nlohmann::json& args, const Reply& reply) const;
    void load_openai_key(const Reply& reply) const;
    void save_openai_key(const nlohmann::json& args, const Reply& reply) const;
    void request_address(const nlohmann::json& args, const Reply& reply) const;

    std::string token_;
    BridgeServices services_;
};

}  // namespace lumera::host
