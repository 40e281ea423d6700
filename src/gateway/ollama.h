#pragma once
// ask_ollama: one non-streaming chat request to an Ollama server that must answer in JSON.

#include "gateway/console.h"
#include "gateway/gateway.h"
#include "gateway/http.h"

#include <chrono>

namespace lumera::gateway::ollama {

struct Setup {
    http::Engine* engine;
    Console console;
    std::chrono::milliseconds silence_limit;

    // The shared engine, standard output and the standard silence limit.
    static Setup standard();
};

void ask(Question question, Reply reply, Setup setup);

// Plain concatenation: the address is the user's, used as typed.
std::string chat_address(std::string_view base);

}  // namespace lumera::gateway::ollama
