#include "gateway/gateway.h"

#include "gateway/ollama.h"
#include "gateway/openai.h"

namespace lumera::gateway {

void ask_openai(Question question, Reply reply) {
    openai::ask(std::move(question), std::move(reply), openai::Setup::standard());
}

void ask_ollama(Question question, Reply reply) {
    ollama::ask(std::move(question), std::move(reply), ollama::Setup::standard());
}

}  // namespace lumera::gateway
