#pragma once
// How long a model may send nothing before its command gives up, and what the command says.

#include <chrono>
#include <string_view>

namespace lumera::gateway {

inline constexpr std::string_view silence_failure = "The model sent nothing for 60 seconds.";

// Sixty seconds; a test build may shorten it with LUMERA_TEST_SILENCE_MS.
std::chrono::milliseconds silence_limit();

}  // namespace lumera::gateway
