#pragma once
// The fixed system prompts of the two backends and the system message built from them.

#include <string>
#include <string_view>

namespace lumera::gateway {

enum class Backend { OpenAi, Ollama };

std::string_view fixed_prompt(Backend backend);

// The backend's fixed prompt immediately followed by the summaries in literal quoting.
std::string system_prompt(Backend backend, std::string_view csv_data);

}  // namespace lumera::gateway
