#pragma once
// The host side of the command bridge: receives each page call on the main thread,
// dispatches it by exact name, decodes its arguments and answers it exactly once.

#include "gateway/gateway.h"
#include "gateway/secret.h"
#include "host/reply.h"
#include "platform/credential_store.h"
#include "platform/open_dialog.h"
#include "platform/save_dialog.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace lumera::store {
class ConversationStore;
}

namespace lumera::host {

class FileAccess;
class RuntimeCache;

using Task = std::function<void()>;

// Who answers a model command.
enum class ModelProvider { OpenAi, Ollama, Compatible };

// What the commands reach outside the bridge; the tests put stand-ins here.
struct BridgeServices {
    std::function<void(Task)> on_worker;  // a worker-pool thread
    std::function<void(Task)> on_main;    // the main thread, never inline
    std::function<bool(const std::string& url)> start_url_opener;
    std::function<void(gateway::Question, gateway::Reply)> ask;
    std::function<void(std::string address, std::function<void(gateway::ModelList)>)> list_ollama_models;
    std::function<void(std::string address, std::string key, std::function<void(gateway::ModelList)>)>
        list_compatible_models;
    // Hands the page an event it did not call for (an answer's progress); main thread only.
    std::function<void(std::string event)> push_to_page;
    platform::CredentialStore* credentials = nullptr;         // the OpenAI key
    platform::CredentialStore* server_credentials = nullptr;  // an OpenAI-compatible server's key
    platform::ChooseSavePath choose_save_path = {};
    store::ConversationStore* conversations = nullptr;
    FileAccess* files = nullptr;
    platform::ChooseOpenPath choose_open_path = {};
    const RuntimeCache* runtime_cache = nullptr;
};

class CommandBridge {
public:
    CommandBridge(std::string token, BridgeServices services);

    // `message` is the JSON text the bridge script posts: {"token", "command", "args"}.
    // `trusted_frame` is false when the web view is showing a page off the app origin.
    void handle(std::string_view message, bool trusted_frame, const Reply& reply) const;

private:
    void dispatch(std::string_view message, bool trusted_frame, const Reply& reply) const;
    void ask_model(ModelProvider provider, nlohmann::json args, const Reply& reply) const;
    // On a worker: decodes the arguments and starts the gateway's command.
    void run_model_command(ModelProvider provider, const nlohmann::json& args, const gateway::SecretText* key,
                           std::shared_ptr<gateway::http::Abort> abort, gateway::Progress progress,
                           const Reply::Deliver& reply) const;
    // Pushes the growing code of the ask `id` to the page as {"askId", "code"}.
    gateway::Progress progress_of(const std::string& id) const;
    void cancel_ask(const nlohmann::json& args, const Reply& reply) const;
    void list_ollama_models(const nlohmann::json& args, const Reply& reply) const;
    void list_compatible_models(nlohmann::json args, const Reply& reply) const;
    void open_url(const nlohmann::json& args, const Reply& reply) const;
    void load_openai_key(const Reply& reply) const;
    void save_openai_key(const nlohmann::json& args, const Reply& reply) const;
    void load_key(platform::CredentialStore* store, const Reply& reply) const;
    void save_key(platform::CredentialStore* store, const nlohmann::json& args, const char* command,
                  const Reply& reply) const;
    void request_address(const nlohmann::json& args, const Reply& reply) const;

    std::string token_;
    BridgeServices services_;
    // Asks in flight that the page named, by id; main thread only.
    mutable std::map<std::string, std::shared_ptr<gateway::http::Abort>> asks_;
};

}  // namespace lumera::host
