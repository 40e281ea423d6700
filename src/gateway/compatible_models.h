#pragma once
// The model names an OpenAI-compatible server offers (GET {address}/models), so the settings
// can suggest them.

#include "gateway/gateway.h"
#include "gateway/http.h"

#include <string_view>

namespace lumera::gateway::compatible {

// The "id" of every entry of the reply's "data" array, in its order; entries without a string
// id are skipped.
ModelList decode_model_names(std::string_view body);

// A key or address that cannot be used is refused before anything is sent.
void list_models(std::string address, std::string key, std::function<void(ModelList)> reply,
                 http::Engine& engine);

}  // namespace lumera::gateway::compatible
