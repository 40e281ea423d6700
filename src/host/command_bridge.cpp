/*
 * Takes a JSON call from the page, checks its frame and token, and routes it by command name to
 * the code that decodes the arguments and replies. Model questions and model lists go to a worker,
 * and their results come back through `on_main`, because `asks_` has no lock and is touched on the
 * main thread only. A named ask shares one `Abort` between `asks_` and its question, which is how
 * a later `cancel_ask` reaches it. The worker tasks started here capture `this`, so the bridge has
 * to outlive them.
 */
#include "host/command_bridge.h"

#include "common/contained.h"
#include "common/wipe.h"
#include "gateway/http.h"
#include "host/arguments.h"
#include "host/conversation_commands.h"
#include "host/file_commands.h"
#include "host/runtime_files.h"
#include "host/save_file.h"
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
    // A differing bit stays set in `diff`: 'a' ^ 'b' is 0x61 ^ 0x62 = 0x03, and equal bytes after
    // it add 0 without clearing it.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

using Field = std::string gateway::Question::*;
using Argument = std::pair<const char*, Field>;

// The decoding order of each model command's texts, which decides which failure comes first.
// A key comes before these, read on the main thread; a server's address after them.
constexpr std::array<Argument, 3> question_arguments{{{"question", &gateway::Question::question},
                                                      {"csvData", &gateway::Question::csvData},
                                                      {"messages", &gateway::Question::messages}}};

// Used to word argument errors. The names must stay the same as those `dispatch` matches, or an
// error would name another command than the one called.
const char* command_of(ModelProvider provider) {
    switch (provider) {
        case ModelProvider::OpenAi: return "ask_openai";
        case ModelProvider::Ollama: return "ask_ollama";
        case ModelProvider::Compatible: return "ask_compatible";
    }
    // Reached only by a value outside the three enumerators. As the switch has no default, a
    // compiler's switch warning can point out a new provider not handled here.
    return "";
}

// The key of a provider that has one, out of the arguments: OpenAI's is required, a server's
// may be left out (empty: none is sent).
std::expected<std::shared_ptr<const gateway::SecretText>, std::string> take_key(ModelProvider provider,
                                                                                nlohmann::json& args) {
    const char* command = command_of(provider);
    // Null means the provider has no key. Ollama's `apiKeyOrPort` carries an address instead,
    // which `service_of` reads later, on the worker.
    if (provider == ModelProvider::Ollama) return nullptr;
    // A key left out gives an empty holder, not null, so `service_of` and `list_compatible_models`
    // can dereference it without a test.
    if (provider == ModelProvider::Compatible && !(args.is_object() && args.contains("apiKey"))) {
        return std::make_shared<const gateway::SecretText>();
    }
    auto taken =
        take_secret_argument(args, provider == ModelProvider::OpenAi ? "apiKeyOrPort" : "apiKey", command);
    if (!taken) return std::unexpected(taken.error());
    return std::make_shared<const gateway::SecretText>(std::move(*taken));
}

// The question's service, once its texts are read; the key is copied into the gateway's own
// holder, which wipes this copy at once.
std::expected<gateway::Service, std::string> service_of(ModelProvider provider, const nlohmann::json& args,
                                                        const gateway::SecretText* key) {
    const char* command = command_of(provider);
    // `key` is dereferenced only for the two providers for which `take_key` returns a holder; for
    // Ollama it is null.
    switch (provider) {
        case ModelProvider::OpenAi: return gateway::OpenAi{std::string(key->view())};
        case ModelProvider::Ollama: {
            auto address = string_argument(args, "apiKeyOrPort", command);
            if (!address) return std::unexpected(address.error());
            return gateway::Ollama{std::move(*address)};
        }
        case ModelProvider::Compatible: {
            auto address = string_argument(args, "address", command);
            if (!address) return std::unexpected(address.error());
            return gateway::Compatible{std::move(*address), std::string(key->view())};
        }
    }
    // An enum value outside the three cases lands here, so the function returns a failure instead
    // of running off its end.
    return std::unexpected(std::string("unknown provider"));
}

Answer as_answer(const gateway::Answer& answer) {
    if (answer) return nlohmann::json(*answer);
    return std::unexpected(answer.error());
}

}  // namespace

CommandBridge::CommandBridge(std::string token, BridgeServices services)
    : token_(std::move(token)), services_(std::move(services)) {}

// The catch covers only what runs before `dispatch` returns. A task queued with `on_worker` runs
// on another thread, which is why `ask_model` has a second catch inside its task.
void CommandBridge::handle(std::string_view message, bool trusted_frame, const Reply& reply) const {
    try {
        dispatch(message, trusted_frame, reply);
    } catch (...) {
        reply(std::unexpected(common::escaped_failure()));
    }
}

void CommandBridge::dispatch(std::string_view message, bool trusted_frame, const Reply& reply) const {
    // With exceptions turned off, malformed text gives a discarded value. `is_object` is false for
    // it, so it is refused just like a call without a token.
    auto call = nlohmann::json::parse(message, nullptr, false);
    // `contains` comes before each `[]`, because `[]` on a non-const object would insert a null
    // for a missing key.
    const bool well_formed = call.is_object() && call.contains("token") && call["token"].is_string() &&
                             call.contains("command") && call["command"].is_string();
    // `well_formed` has to be tested before the token is read, as `get_ref` throws on a value that
    // is not a string. All three causes get the same reply.
    if (!trusted_frame || !well_formed || !same_token(call["token"].get_ref<const std::string&>(), token_)) {
        reply(std::unexpected(std::string(refused)));
        return;
    }
    const auto command = call["command"].get<std::string>();
    // A call without "args" gets an empty object. A value that is there is passed on whatever its
    // JSON type, so code further down can't assume an object; `take_key` tests for one.
    nlohmann::json args = call.contains("args") ? std::move(call["args"]) : nlohmann::json::object();
    // Whatever a command leaves of its arguments once it has read them is wiped: a key may be
    // among them.
    struct Wiped {
        nlohmann::json& args;
        ~Wiped() { common::wipe_strings(args); }
    } wiped{args};

    // From here on the commands return directly, and `wiped` runs on each of these exits and on a
    // throw. Commands that take `args` by value get it by move, which leaves a null here.
    if (command == "ask_openai") return ask_model(ModelProvider::OpenAi, std::move(args), reply);
    if (command == "ask_ollama") return ask_model(ModelProvider::Ollama, std::move(args), reply);
    if (command == "ask_compatible") return ask_model(ModelProvider::Compatible, std::move(args), reply);
    if (command == "cancel_ask") return cancel_ask(args, reply);
    if (command == "list_ollama_models") return list_ollama_models(args, reply);
    if (command == "list_compatible_models") return list_compatible_models(std::move(args), reply);
    if (command == "open_url") return open_url(args, reply);
    if (command == "load_openai_key") return load_openai_key(reply);
    if (command == "save_openai_key") return save_openai_key(args, reply);
    if (command == "load_compatible_key") return load_key(services_.server_credentials, reply);
    if (command == "save_compatible_key")
        return save_key(services_.server_credentials, args, "save_compatible_key", reply);
    if (command == "save_file") return save_file(args, services_, reply);
    if (command == "request_address") return request_address(args, reply);
    // This returns whether it knew the name. On false it has left `args` untouched, which
    // `file_command` and the lines after it rely on.
    if (conversation_command(command, args, services_, reply)) return;
    if (file_command(command, args, services_, reply)) return;
    if (command == "store_runtime_file") return store_runtime_file(args, services_, reply);
    if (command == "runtime_files_size") return runtime_files_size(services_, reply);
    if (command == "remove_runtime_files") return remove_runtime_files(services_, reply);
    // Names are matched in full and by case, so "Open_url" is answered with "command Open_url not
    // found".
    reply(std::unexpected("command " + command + " not found"));
}

// Does the steps that need `asks_` at once and leaves the rest to `run_model_command`. Id and key
// are decoded before the id is registered, so a failure in either leaves no entry behind.
void CommandBridge::ask_model(ModelProvider provider, nlohmann::json args, const Reply& reply) const {
    const char* command = command_of(provider);
    // The id is taken on the main thread, so a cancel that follows at once finds it.
    auto id = optional_string_argument(args, "askId", command);
    if (!id) return reply(std::unexpected(id.error()));
    // The key goes from the arguments into its one holder here, so no copy travels with the task.
    auto taken = take_key(provider, args);
    if (!taken) return reply(std::unexpected(taken.error()));
    std::shared_ptr<const gateway::SecretText> key = std::move(*taken);
    // Made for unnamed asks too, so the question carries one either way. Only a named ask puts it
    // into `asks_`, so only that one can be cancelled from the page.
    auto abort = std::make_shared<gateway::http::Abort>();
    // `try_emplace` leaves an existing entry alone: a second ask "a1" while the first is running
    // is refused, and the first can still be cancelled. Once it is answered or cancelled, "a1" is
    // free again.
    if (*id && !asks_.try_emplace(**id, abort).second) {
        return reply(std::unexpected("invalid args `askId` for command `" + std::string(command) +
                                     "`: the id of an ask still in flight"));
    }
    // Forgets the id once answered, unless a cancel has already let it go (and a new ask took it).
    const Reply::Deliver answer = [this, id = *id, abort, reply](const Answer& result) {
        if (id) {
            const auto entry = asks_.find(*id);
            // Suppose "a1" is cancelled and asked again before the first answer lands. The entry
            // then holds the second ask's `Abort`, the pointers differ, and the late first answer
            // leaves it in place.
            if (entry != asks_.end() && entry->second == abort) asks_.erase(entry);
        }
        reply(result);
    };
    // Decoding happens on the worker too: the main thread only queues the task.
    // Only an ask the page named can be followed as it grows.
    gateway::Progress progress = *id ? progress_of(**id) : gateway::Progress{};
    // Copies of the task share one key holder through the shared pointer, and the raw pointer from
    // `key.get()` stays valid until `run_model_command` returns.
    services_.on_worker([this, provider, args = std::move(args), key, abort, progress, answer] {
        try {
            run_model_command(provider, args, key.get(), abort, progress, answer);
        } catch (...) {
            // The failure is captured here, inside the catch block, and not in the posted task,
            // which runs after the exception is gone. `answer` itself must run on the main thread
            // because it edits `asks_`.
            services_.on_main(
                [answer, failure = common::escaped_failure()] { answer(std::unexpected(failure)); });
        }
    });
}

// Decodes what is left in a fixed order: the three texts, the service, then the model; the first
// failure ends it. Failures and results both go through `on_main`, because `reply` here is the
// `answer` of `ask_model`.
void CommandBridge::run_model_command(ModelProvider provider, const nlohmann::json& args,
                                      const gateway::SecretText* key,
                                      std::shared_ptr<gateway::http::Abort> abort, gateway::Progress progress,
                                      const Reply::Deliver& reply) const {
    const char* command = command_of(provider);
    gateway::Question question;
    auto fail = [this, reply](std::string failure) {
        services_.on_main([reply, failure = std::move(failure)] { reply(std::unexpected(failure)); });
    };
    // With both `csvData` and `messages` invalid, the reply names `csvData`, which comes first in
    // the table. The member pointer paired with the name picks the field to fill.
    for (const auto& [name, field] : question_arguments) {
        auto value = string_argument(args, name, command);
        if (!value) return fail(value.error());
        question.*field = std::move(*value);
    }
    auto service = service_of(provider, args, key);
    if (!service) return fail(service.error());
    question.service = std::move(*service);
    // Read after the service, so a bad address is reported before a bad model.
    auto model = optional_string_argument(args, "model", command);
    if (!model) return fail(model.error());
    question.model = std::move(*model);
    // For a named ask this is the same `Abort` that `asks_` holds, so `pull` in `cancel_ask` acts
    // on this question.
    question.abort = std::move(abort);
    question.progress = std::move(progress);
    // Holds its own copies of `on_main` and `reply`, since `ask` may call it after this function
    // has returned.
    auto deliver = [on_main = services_.on_main, reply](gateway::Answer result) {
        on_main([reply, result = std::move(result)] { reply(as_answer(result)); });
    };
    services_.ask(std::move(question), std::move(deliver));
}

gateway::Progress CommandBridge::progress_of(const std::string& id) const {
    // With no way to push, the ask gets the same empty `Progress` as one without an id.
    if (!services_.push_to_page) return {};
    return [on_main = services_.on_main, push = services_.push_to_page, id](std::string code) {
        // A service may send any bytes: the page only ever receives valid UTF-8.
        auto event = nlohmann::json{{"askId", id}, {"code", std::move(code)}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
        // The event is encoded on the calling thread, for example as {"askId":"a1","code":"x =
        // 1"}, and only the finished text is posted, as `push_to_page` is for the main thread.
        on_main([push, event = std::move(event)] { push(event); });
    };
}

void CommandBridge::cancel_ask(const nlohmann::json& args, const Reply& reply) const {
    const auto id = string_argument(args, "askId", "cancel_ask");
    if (!id) return reply(std::unexpected(id.error()));
    // An unknown or finished id is no fault: the page may cancel just as the answer lands.
    if (const auto entry = asks_.find(*id); entry != asks_.end()) {
        entry->second->pull();
        // Erasing frees the id at once. The cancelled ask's own answer later finds no entry, or a
        // newer one, and still replies to its own call.
        asks_.erase(entry);
    }
    reply(nlohmann::json(nullptr));
}

// As with `ask_ollama`, `apiKeyOrPort` holds the address. It is decoded before the task is queued,
// so a bad argument is answered without a worker.
void CommandBridge::list_ollama_models(const nlohmann::json& args, const Reply& reply) const {
    auto address = string_argument(args, "apiKeyOrPort", "list_ollama_models");
    if (!address) return reply(std::unexpected(address.error()));
    services_.on_worker([this, address = std::move(*address), reply] {
        services_.list_ollama_models(address, [on_main = services_.on_main, reply](gateway::ModelList names) {
            on_main([reply, names = std::move(names)] {
                if (!names) return reply(std::unexpected(names.error()));
                reply(nlohmann::json(*names));
            });
        });
    });
}

// Takes `args` by value because `take_key` needs one it may change. The address is checked before
// the key here, the reverse of `ask_compatible`.
void CommandBridge::list_compatible_models(nlohmann::json args, const Reply& reply) const {
    const char* command = "list_compatible_models";
    auto address = string_argument(args, "address", command);
    if (!address) return reply(std::unexpected(address.error()));
    auto key = take_key(ModelProvider::Compatible, args);
    if (!key) return reply(std::unexpected(key.error()));
    services_.on_worker([this, address = std::move(*address), key = std::move(*key), reply] {
        services_.list_compatible_models(address, std::string((*key).view()),
                                         [on_main = services_.on_main, reply](gateway::ModelList names) {
                                             on_main([reply, names = std::move(names)] {
                                                 if (!names) return reply(std::unexpected(names.error()));
                                                 reply(nlohmann::json(*names));
                                             });
                                         });
    });
}

void CommandBridge::open_url(const nlohmann::json& args, const Reply& reply) const {
    const auto url = string_argument(args, "url", "open_url");
    if (!url) return reply(std::unexpected(url.error()));
    // The order matters: an address that `is_web_address` rejects never reaches the opener. Both
    // failures give the page the same text.
    if (!is_web_address(*url) || !services_.start_url_opener(*url)) {
        return reply(std::unexpected(std::string("Failed to open URL")));
    }
    reply(nlohmann::json(nullptr));
}

void CommandBridge::load_openai_key(const Reply& reply) const { load_key(services_.credentials, reply); }

// There are three outcomes: a store failure becomes an error, no saved key becomes null, and a
// saved key becomes a string. The page can so tell "none saved" from "could not read".
void CommandBridge::load_key(platform::CredentialStore* store, const Reply& reply) const {
    store->load([reply](auto result) {
        if (!result) return reply(std::unexpected(result.error()));
        if (!*result) return reply(nlohmann::json(nullptr));
        // The answer is encoded for the page inside the call; both copies go right after.
        Answer key = nlohmann::json(std::move(**result));
        common::wipe(**result);
        reply(key);
        // Has to stay after `reply`, which still reads the key.
        common::wipe_strings(*key);
    });
}

void CommandBridge::save_openai_key(const nlohmann::json& args, const Reply& reply) const {
    save_key(services_.credentials, args, "save_openai_key", reply);
}

// `command` serves only to make an argument error name the command the page called, as two
// commands share this code.
void CommandBridge::save_key(platform::CredentialStore* store, const nlohmann::json& args,
                             const char* command, const Reply& reply) const {
    auto key = string_argument(args, "key", command);
    if (!key) return reply(std::unexpected(key.error()));
    store->save(std::move(*key), [reply](auto result) {
        if (!result) return reply(std::unexpected(result.error()));
        reply(nlohmann::json(nullptr));
    });
}

void CommandBridge::request_address(const nlohmann::json& args, const Reply& reply) const {
    const auto service = string_argument(args, "service", "request_address");
    if (!service) return reply(std::unexpected(service.error()));
    // This service needs no `address` argument, so it is answered before that one is read.
    if (*service == "openai") return reply(nlohmann::json(gateway::openai_address()));
    // Tested before `address` is decoded, so an unknown service is reported as such even when the
    // address is missing too. After this test, whatever is not "ollama" is "compatible".
    if (*service != "ollama" && *service != "compatible")
        return reply(std::unexpected("unknown service " + *service));
    const auto address = string_argument(args, "address", "request_address");
    if (!address) return reply(std::unexpected(address.error()));
    reply(nlohmann::json(*service == "ollama" ? gateway::ollama_address(*address)
                                              : gateway::compatible_address(*address)));
}

}  // namespace lumera::host
