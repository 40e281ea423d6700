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
std::string openai_address() { return openai::chat_address(openai::base_url_from_environment()); }

std::string ollama_address(std::string_view base) { return ollama::chat_address(base); }

}  // namespace lumera::gateway
