/*
 * Routes the public calls to the backend that serves them, supplying the standard setup or the
 * shared engine. It keeps no state of its own, and arguments taken by value are moved on.
 */
#include "gateway/gateway.h"

#include "gateway/compatible_models.h"
#include "gateway/ollama.h"
#include "gateway/ollama_models.h"
#include "gateway/openai.h"

namespace lumera::gateway {

void ask(Question question, Reply reply) {
    if (std::holds_alternative<Ollama>(question.service)) {
        return ollama::ask(std::move(question), std::move(reply), ollama::Setup::standard());
    }
    // Takes both remaining kinds of service, OpenAi and Compatible; a new alternative in Service
    // would land here too unless it gets a branch.
    openai::ask(std::move(question), std::move(reply), openai::Setup::standard());
}

void list_ollama_models(std::string address, std::function<void(ModelList)> reply) {
    ollama::list_models(std::move(address), std::move(reply), http::Engine::shared());
}

void list_compatible_models(std::string address, std::string key, std::function<void(ModelList)> reply) {
    compatible::list_models(std::move(address), std::move(key), std::move(reply), http::Engine::shared());
}

std::string openai_address() { return openai::chat_address(openai::base_url_from_environment()); }

std::string ollama_address(std::string_view base) { return ollama::chat_address(base); }

std::string compatible_address(std::string_view base) { return openai::chat_address(base); }

}  // namespace lumera::gateway
