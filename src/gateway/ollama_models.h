#pragma once
// list_ollama_models: the model names an Ollama server offers (GET /api/tags), so the
// settings can suggest them.

#include "gateway/gateway.h"
#include "gateway/http.h"

#include <string_view>

namespace lumera::gateway::ollama {

// The "name" of every entry of the reply's "models" array, in its order; entries without a
// string name are skipped.
ModelList decode_model_names(std::string_view body);

void list_models(std::string address, std::function<void(ModelList)> reply, http::Engine& engine);

}  // namespace lumera::gateway::ollama
