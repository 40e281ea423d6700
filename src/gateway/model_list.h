#pragma once
// Asking a server for the names of its models, with the limits every such list keeps: only
// suggestions hang on it, so it gives up soon and refuses a reply too large to be one.

#include "gateway/gateway.h"
#include "gateway/http.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway {

using ModelNames = ModelList (*)(std::string_view body);

// GETs `url` and answers with what `decode` reads in a 2xx reply, or a failure text.
void fetch_model_names(std::string url, std::vector<std::string> headers, ModelNames decode,
                       std::function<void(ModelList)> reply, http::Engine& engine);

}  // namespace lumera::gateway
