#pragma once
// The model gateway: turns a question, the conversation and the dataset summaries into one
// request to a language model and answers with the Python code of the reply.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumera::gateway {

namespace http {
class Abort;
}

// The code so far of a reply that is still being written; called on the gateway's I/O thread.
using Progress = std::function<void(std::string code)>;

// The service a question goes to, with what reaching it takes. A key is wiped once the gateway
// has taken it into its own holder.
struct OpenAi {
    std::string key;
};
struct Ollama {
    std::string address;  // the server's base address, used as typed
};
// A server that speaks OpenAI's Chat Completions API at an address of its own.
struct Compatible {
    std::string address;  // the API's base, e.g. http://127.0.0.1:8080/v1
    std::string key;      // empty: no authorisation is sent
};
using Service = std::variant<OpenAi, Ollama, Compatible>;

// The text arguments of a model command, exactly as the page sent them.
struct Question {
    std::string question;
    std::string csvData;
    std::string messages;
    Service service;
    std::optional<std::string> model{};  // absent: the backend's default model
    // Pulled when the page gives up on the answer; null when it cannot.
    std::shared_ptr<http::Abort> abort{};
    // Told how the answer grows while it streams in, at most every 30 ms; null when no one
    // watches. Never called after the reply.
    Progress progress{};
};

// The code of the answer, or a failure text for the page.
using Answer = std::expected<std::string, std::string>;
using Reply = std::function<void(Answer)>;

// Starts the exchange with the question's service and returns at once; `reply` is called
// exactly once, on the gateway's I/O thread, never on the caller's. No thread is held while a
// service thinks.
void ask(Question question, Reply reply);

// The names of the models an Ollama server at `address` offers, or a failure text.
using ModelList = std::expected<std::vector<std::string>, std::string>;
void list_ollama_models(std::string address, std::function<void(ModelList)> reply);
// The same for an OpenAI-compatible server (GET {address}/models); `key` may be empty.
void list_compatible_models(std::string address, std::string key, std::function<void(ModelList)> reply);
// Where each command sends its request, so the page can show it: the OpenAI service's (or
// OPENAI_BASE_URL's) chat address, and the chat address under an Ollama server's base address.
std::string openai_address();
std::string ollama_address(std::string_view base);
std::string compatible_address(std::string_view base);

}  // namespace lumera::gateway
