#include "gateway/gateway.h"

namespace lumera::gateway {

void ask_openai(Question, Reply reply) { reply(std::unexpected("no model backend is available yet")); }
void ask_ollama(Question, Reply reply) { reply(std::unexpected("no model backend is available yet")); }

}  // namespace lumera::gateway
