#include "gateway/gateway.h"

#include "gateway/ollama.h"
#include "gateway/ollama_models.h"
#include "gateway/openai.h"

namespace lumera::gateway {

void ask_openai(Question question, Reply reply) {
    openai::ask(std::move(question), std::move(reply), openai::Setup::standard());
}

void ask_ollama(Question question, Reply reply) {
    ollama::ask(std::move(question), std::move(reply), ollama::Setup::standard());
}

void list_ollama_models(std::string address, std::function<void(ModelList)> reply) {
    ollama::list_models(std::move(address), std::move(reply), http::Engine::shared());
}

}  // namespace lumera::gateway
