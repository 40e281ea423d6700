// Two figures for the gateway against the fake Ollama server on loopback:
//  1. 50 concurrent ask_ollama calls, each answered after 1 s: wall time / 1 s (1.0 is ideal;
//     a thread per request on two workers would give about 25).
//  2. The overhead of one ask_ollama over a raw blocking libcurl POST of the same body.

#include "../fake_model_server.h"
#include "gateway/ollama.h"
#include "gateway/prompts.h"
#include "gateway/silence.h"

#include <nlohmann/json.hpp>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace lumera;
using namespace lumera::gateway;
using Clock = std::chrono::steady_clock;

// A fake Ollama server answering every request with print(1) after `delay` seconds.
bench::FakeModelServer server_after(const char* delay) {
    return bench::FakeModelServer({"--ollama-code", "print(1)", "--delay", delay});
}

Question question(const std::string& address) {
    return Question{.question = "Plot the sales by month",
                    .csvData = "{}",
                    .messages = "[]",
                    .service = lumera::gateway::Ollama{address}};
}

ollama::Setup quiet() {
    return ollama::Setup{.engine = &http::Engine::shared(),
                         .console = [](std::string_view, std::optional<std::string_view>) {},
                         .silence_limit = silence_limit()};
}

double concurrent_ratio(int count) {
    bench::FakeModelServer server = server_after("1");
    std::vector<std::future<Answer>> answers;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto promise = std::make_shared<std::promise<Answer>>();
        answers.push_back(promise->get_future());
        ollama::ask(
            question(server.base()), [promise](Answer a) { promise->set_value(std::move(a)); }, quiet());
    }
    for (auto& answer : answers) {
        if (!answer.get()) std::fprintf(stderr, "an ask failed\n");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t discard(char*, std::size_t, std::size_t size, void* body) {
    static_cast<std::string*>(body)->append(size, ' ');
    return size;
}

double raw_post_ms(const std::string& url, const std::string& body) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "content-type: application/json");
    headers = curl_slist_append(headers, "accept: */*");
    std::string reply;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    const auto start = Clock::now();
    curl_easy_perform(easy);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return ms;
}

double ask_ms(const std::string& address) {
    std::promise<Answer> promise;
    const auto start = Clock::now();
    ollama::ask(
        question(address), [&promise](Answer a) { promise.set_value(std::move(a)); }, quiet());
    promise.get_future().get();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const int count = 50;
    const double wall = concurrent_ratio(count);
    std::printf("%d concurrent ask_ollama, each answered after 1 s: wall %.3f s, wall/1s = %.2f\n", count,
                wall, wall / 1.0);

    bench::FakeModelServer server = server_after("0");
    // The body the gateway sends for this question, so only the gateway's own work differs.
    const nlohmann::ordered_json request = {
        {"model", "llama3"},
        {"messages",
         {{{"role", "system"}, {"content", system_prompt(Backend::Ollama, "{}")}},
          {{"role", "user"}, {"content", "Plot the sales by month"}}}},
        {"stream", false},
        {"format", "json"}};
    const std::string body = request.dump();
    const int rounds = 40;
    double raw = 0;
    double ask = 0;
    ask_ms(server.base());  // start the engine's thread before timing
    for (int i = 0; i < rounds; ++i) {
        raw += raw_post_ms(server.base() + "/api/chat", body);
        ask += ask_ms(server.base());
    }
    std::printf("one ask_ollama: %.3f ms, raw libcurl POST: %.3f ms, overhead %.3f ms (mean of %d)\n",
                ask / rounds, raw / rounds, (ask - raw) / rounds, rounds);
}
