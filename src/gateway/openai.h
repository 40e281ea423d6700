#pragma once
// One Chat Completions exchange with OpenAI or a server that speaks its API (the question's
// service says which), retried while the service is rate limiting.

#include "gateway/backoff.h"
#include "gateway/console.h"
#include "gateway/gateway.h"
#include "gateway/http.h"
#include "gateway/pacer.h"

#include <chrono>
#include <functional>
#include <string>

namespace lumera::gateway::openai {

// Everything the command takes from its surroundings, so tests can stand in for each.
struct Setup {
    std::string base_url;
    http::Engine* engine;
    Console console;
    Backoff::Clock clock;
    Backoff::Random random;
    Timer timer;  // runs the action on the I/O thread after the wait
    std::chrono::milliseconds silence_limit;

    // The public service (or OPENAI_BASE_URL), the shared engine, standard output.
    static Setup standard();
};

void ask(Question question, Reply reply, Setup setup);

// The public service's base address, or OPENAI_BASE_URL when set.
std::string base_url_from_environment();
std::string chat_address(std::string_view base_url);

}  // namespace lumera::gateway::openai
