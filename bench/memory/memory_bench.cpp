// Peak resident memory of the gateway while it decodes or refuses the worst model replies
// it accepts: bodies just under the reply cap, shaped to cost the most per byte (millions
// of tiny values, a huge code text, text that quoting on the console line widens), whole or
// streamed (one huge event or line, or a million tiny ones), from OpenAI, Ollama and a
// compatible server (whose code comes in the content, fenced or as JSON). Each
// reply is taken in a fresh child process, so its peak is its own; the figure is the rise
// of the peak over the resident memory before the command (the gateway's I/O thread already
// running), divided by the reply's size.
// Target: at most 4.

#include "../fake_model_server.h"
#include "common/allocator.h"
#include "gateway/ollama.h"
#include "gateway/openai.h"
#include "gateway/silence.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace lumera;
using namespace lumera::gateway;

constexpr std::size_t reply_cap = 16 * 1024 * 1024;
constexpr std::size_t reply_size = reply_cap - 4096;  // the worst reply allowed is just under the cap

// A kibibyte figure from /proc/self/status ("VmRSS", "VmHWM").
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field)) return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// `count` copies of `unit` between `head` and `tail`, sized to fill `reply_size`.
std::string filled(const std::string& head, const std::string& unit, const std::string& tail,
                   char pad = ' ') {
    std::string body = head;
    body.reserve(reply_size);
    while (body.size() + unit.size() + tail.size() <= reply_size) body += unit;
    body.resize(reply_size - tail.size(), pad);  // white space pads up to the exact size
    return body + tail;
}

const std::string event_head = R"(data: {"choices":[{"index":0,"delta":{"function_call":{"arguments":")";
const std::string event_tail = "\"}}}]}\n\n";
const std::string stream_end =
    "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\ndata: [DONE]\n\n";

std::string line_of(const std::string& content_json, bool done) {
    return R"({"model":"m","created_at":"t","message":{"role":"assistant","content":)" + content_json +
           R"(},"done":)" + (done ? "true" : "false") + "}\n";
}

std::string ollama_with_code(const std::string& code_unit) {
    // content is the JSON text {"code": "..."} written as a JSON string inside the reply.
    const std::string head =
        R"({"model":"m","created_at":"t","message":{"role":"assistant","content":"{\"code\": \")";
    return filled(head, code_unit, R"(\"}"},"done":true})");
}

std::string openai_with_code(const std::string& code_unit) {
    const std::string head =
        R"({"id":"c","object":"chat.completion","created":1,"model":"gpt-4o","choices":[{"index":0,)"
        R"("message":{"role":"assistant","function_call":{"name":"get_python_code","arguments":"{\"code\": \")";
    return filled(head, code_unit, R"(\"}"}}}]})");
}

// A compatible server's whole reply: the code in the message's content.
const std::string compatible_head =
    R"({"id":"c","object":"chat.completion","created":1,"model":"m","choices":[{"index":0,)"
    R"("message":{"role":"assistant","content":")";

// Its stream: content deltas, and no function call.
const std::string content_head = R"(data: {"choices":[{"index":0,"delta":{"content":")";

const std::string content_tail = "\"}}]}\n\n";

// The content `head`, `unit`... `tail`, in one event or in an event each.
std::string content_in_one_event(const std::string& head, const std::string& unit, const std::string& tail) {
    return filled(content_head + head, unit, tail + content_tail + stream_end);
}
std::string content_in_tiny_events(const std::string& head, const std::string& unit,
                                   const std::string& tail) {
    return filled(content_head + head + content_tail, content_head + unit + content_tail,
                  content_head + tail + content_tail + stream_end, '\n');
}

enum class Provider { OpenAi, Ollama, Compatible };

struct Case {
    const char* name;
    Provider provider;
    std::string body;
    const char* streamed_as = nullptr;  // the media type of a streamed reply
};

std::vector<Case> worst_replies() {
    const std::string nbsp = "\u00a0";  // written as \u{a0}: three times wider on the console
    return {
        {"ollama [0,0,...] (refused)", Provider::Ollama, filled("[", "0,", "0]")},
        {"ollama [{},{},...] (refused)", Provider::Ollama, filled("[", "{},", "{}]")},
        {"ollama reply with a context of 0s", Provider::Ollama,
         filled(
             R"({"model":"m","created_at":"t","message":{"role":"assistant","content":"{}"},"done":true,"context":[)",
             "0,", "0]}")},
        {"ollama code of short lines", Provider::Ollama, ollama_with_code(R"(x=1\\n)")},
        {"ollama code of no-break spaces", Provider::Ollama, ollama_with_code(nbsp)},
        {"openai choices [{},{},...] (refused)", Provider::OpenAi,
         filled(R"({"id":"c","object":"o","created":1,"model":"m","choices":[)", "{},", "{}]}")},
        {"openai code of short lines", Provider::OpenAi, openai_with_code(R"(x=1\\n)")},
        {"openai code of no-break spaces", Provider::OpenAi, openai_with_code(nbsp)},
        {"openai stream, one event of code", Provider::OpenAi,
         filled(event_head + R"({\"code\": \")", R"(x=1\\n)", R"(\"})" + event_tail + stream_end),
         "text/event-stream"},
        {"openai stream, tiny events", Provider::OpenAi,
         filled(event_head + R"({\"code\": \")" + event_tail, event_head + R"(x=1\\n)" + event_tail,
                event_head + R"(\"})" + event_tail + stream_end, '\n'),
         "text/event-stream"},
        {"ollama stream, one line of code", Provider::Ollama,
         filled(R"({"model":"m","created_at":"t","message":{"role":"assistant","content":"{\"code\": \")",
                R"(x=1\\n)",
                R"(\"}"},"done":false})"
                "\n" +
                    line_of(R"("")", true)),
         "application/x-ndjson"},
        {"ollama stream, tiny lines", Provider::Ollama,
         filled(line_of(R"("{\"code\": \"")", false), line_of(R"("x=1\\n")", false),
                line_of(R"("\"}")", true), '\n'),
         "application/x-ndjson"},
        {"compatible fenced code of short lines", Provider::Compatible,
         filled(compatible_head + R"(Here:\n```python\n)", R"(x=1\n)", R"(```"}}]})")},
        {"compatible JSON code of short lines", Provider::Compatible,
         filled(compatible_head + R"({\"code\": \")", R"(x=1\\n)", R"(\"}"}}]})")},
        {"compatible stream, one event of fenced code", Provider::Compatible,
         content_in_one_event(R"(Here:\n```python\n)", R"(x=1\n)", R"(```\nDone.)"), "text/event-stream"},
        {"compatible stream, tiny events of fenced code", Provider::Compatible,
         content_in_tiny_events(R"(```python\n)", R"(x=1\n)", "```"), "text/event-stream"},
        {"compatible stream, one event of JSON code", Provider::Compatible,
         content_in_one_event(R"({\"code\": \")", R"(x=1\\n)", R"(\"})"), "text/event-stream"},
        {"compatible stream, tiny events of JSON code", Provider::Compatible,
         content_in_tiny_events(R"({\"code\": \")", R"(x=1\\n)", R"(\"})"), "text/event-stream"},
    };
}

// In a child process: the rise of peak resident memory while one command takes the reply.
double peak_ratio(const Case& c, const std::string& base) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        const Question question{.question = "q",
                                .csvData = "{}",
                                .messages = "[]",
                                .service = c.provider == Provider::OpenAi   ? Service(OpenAi{"sk"})
                                           : c.provider == Provider::Ollama ? Service(Ollama{base})
                                                                            : Service(Compatible{base, ""})};
        const auto ask = [&](Reply reply) {
            const Console quiet = [](std::string_view, std::optional<std::string_view>) {};
            if (c.provider != Provider::Ollama) {
                auto setup = openai::Setup::standard();
                setup.base_url = base;
                setup.console = quiet;
                openai::ask(question, std::move(reply), std::move(setup));
            } else {
                ollama::ask(question, std::move(reply),
                            ollama::Setup{.engine = &http::Engine::shared(),
                                          .console = quiet,
                                          .silence_limit = silence_limit()});
            }
        };
        // The engine's thread and libcurl are set up once per process, not per reply.
        std::promise<void> started;
        http::Engine::shared().after(std::chrono::nanoseconds(0), [&started] { started.set_value(); });
        started.get_future().wait();
        // The child starts with its parent's peak: reset it to what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kib("VmRSS:");
        std::promise<Answer> answer;
        ask([&answer](Answer a) { answer.set_value(std::move(a)); });
        const Answer got = answer.get_future().get();
        const long peak = status_kib("VmHWM:");
        const double ratio = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(c.body.size());
        std::fprintf(stderr, "  %-46s %s\n", c.name,
                     got ? "decoded" : ("refused: " + got.error().substr(0, 70)).c_str());
        if (write(out[1], &ratio, sizeof ratio) != sizeof ratio) _exit(1);
        _exit(0);
    }
    close(out[1]);
    double ratio = -1;
    if (read(out[0], &ratio, sizeof ratio) != sizeof ratio) ratio = -1;
    close(out[0]);
    waitpid(child, nullptr, 0);
    return ratio;
}

}  // namespace

int main() {
    // The policy the application sets, so the figures are the application's.
    lumera::common::keep_large_buffers_mapped();
#if defined(__SANITIZE_ADDRESS__)
    std::printf("note: a sanitizer build keeps freed memory in quarantine; use the release preset\n");
#endif
    const auto directory =
        std::filesystem::temp_directory_path() / ("lumera-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    double worst = 0;
    for (const Case& c : worst_replies()) {
        // The body goes to the server as hexadecimal bytes, written once per case; a streamed one
        // in pieces of 64 KiB.
        const auto script = directory / "script.json";
        {
            std::ofstream file(script);
            constexpr std::size_t piece = 64 * 1024;
            file << (c.streamed_as ? R"([{"headers": {"content-type": ")" + std::string(c.streamed_as) +
                                         R"("}, "chunks_hex": [")"
                                   : std::string(R"([{"body_hex": ")"));
            for (std::size_t i = 0; i < c.body.size(); ++i) {
                if (c.streamed_as && i > 0 && i % piece == 0) file << R"(", ")";
                constexpr char digits[] = "0123456789abcdef";
                const auto byte = static_cast<unsigned char>(c.body[i]);
                file << digits[byte >> 4] << digits[byte & 15];
            }
            file << (c.streamed_as ? R"("]}])" : R"("}])");
        }
        bench::FakeModelServer server({"--script", script.string()});
        const double ratio = peak_ratio(c, server.base());
        worst = std::max(worst, ratio);
        std::printf("%-46s reply %5.1f MiB, peak rise / reply size = %.2f\n", c.name,
                    static_cast<double>(c.body.size()) / (1024 * 1024), ratio);
    }
    std::filesystem::remove_all(directory);
    std::printf("worst peak rise / reply size = %.2f (target <= 4)\n", worst);
    return 0;
}
