/*
 * Runs the OpenAI chat command against scripted loopback servers and checks the request, the
 * answer, the console lines and the waits between attempts. The request forces a function call,
 * and the code is read from the JSON text in that call's arguments. The main helper replaces the
 * random draw and the timer, so rate-limit retries run without real delay and their waits can be
 * compared exactly; other tests start from the standard setup to try a real wait, an abort or a
 * stream. Streamed replies come as server-sent events whose pieces have to be joined before the
 * final parse.
 */
#include "common/literal.h"
#include "gateway/openai.h"
#include "gateway/prompts.h"

#include "fake_server.h"
#include "streaming.h"

#include <gtest/gtest.h>

#include <mutex>

namespace lumera::gateway {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::Step;

// Both parts are pasted in unescaped: choices is a whole JSON array, and extra, when given, must
// end with a comma because the choices key follows it directly.
std::string completion(const std::string& choices, const std::string& extra = "") {
    return R"({"id":"chatcmpl-1","object":"chat.completion","created":1714557600,"model":"gpt-4o",)" + extra +
           R"("choices":)" + choices + "}";
}

// A first choice whose function call carries `arguments_json` (a JSON string literal).
std::string with_arguments(const std::string& arguments_json) {
    // The arguments are JSON text inside a JSON string, so a caller escapes quotes once and a line
    // break in the code twice. The closing braces end the function call, the message and the
    // choice.
    return completion(R"([{"index":0,"finish_reason":"function_call","message":{"role":"assistant",)"
                      R"("content":null,"function_call":{"name":"get_python_code","arguments":)" +
                      arguments_json + "}}}]");
}

// type_json is pasted as it stands, so it can be null or a quoted string; message gets its quotes
// here and must hold nothing that needs escaping.
std::string api_error(const std::string& type_json, const std::string& message) {
    return R"({"error":{"message":")" + message + R"(","type":)" + type_json +
           R"(,"param":null,"code":"x"}})";
}

struct Outcome {
    Answer answer;
    std::vector<std::string> console;
    std::vector<std::chrono::nanoseconds> waits;
};

// Runs the command with waits recorded and skipped, the draw fixed at 0 (the shortest wait).
Outcome ask(const std::string& base, const std::string& key, const std::string& messages = "[]",
            Backoff::Clock clock = system_clock()) {
    testing::CapturedConsole console;
    // Held by shared pointer because the timer function is handed over to the command and may
    // outlive this frame.
    auto waits = std::make_shared<std::vector<std::chrono::nanoseconds>>();
    auto mutex = std::make_shared<std::mutex>();
    http::Engine& engine = http::Engine::shared();
    Answer answer = testing::await_answer([&](Reply reply) {
        openai::ask(
            Question{.question = "q", .csvData = "{}", .messages = messages, .service = gateway::OpenAi{key}},
            std::move(reply),
            openai::Setup{
                .base_url = base,
                .engine = &engine,
                .console = console.sink(),
                .clock = std::move(clock),
                .random = [] { return 0.0; },
                .timer =
                    [&engine, waits, mutex](std::chrono::nanoseconds wait, std::function<void()> action) {
                        std::lock_guard lock(*mutex);
                        waits->push_back(wait);
                        // The action is queued on the engine with no delay rather than called
                        // here, so the retry does not run nested inside the timer call.
                        engine.after(0ns, std::move(action));
                    }});
    });
    return {std::move(answer), *console.lines, *waits};
}

TEST(OpenAi, SendsTheForcedFunctionRequestWithFourHeaders) {
    FakeServer server({{.body = with_arguments(R"("{\"code\": \"print(1)\"}")")}});
    // The output key in the history must not reach the request.
    const Outcome run = ask(server.base(), "sk-test",
                            R"([{"role":"assistant","content":"x","output":{"type":"string","data":""}}])");
    EXPECT_EQ(run.answer, Answer("print(1)"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/chat/completions");
    // The order of the headers is pinned along with their names. Host and Content-Length stand
    // around the four that the test's name counts.
    std::vector<std::string> names;
    for (const auto& [name, value] : request.headers) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "authorization", "OpenAI-Beta", "content-type",
                                               "accept", "Content-Length"}));
    EXPECT_EQ(request.header("authorization"), "Bearer sk-test");
    EXPECT_EQ(request.header("OpenAI-Beta"), "assistants=v2");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "*/*");
    const std::string system = nlohmann::json(std::string(fixed_prompt(Backend::OpenAi)) + "\"{}\"").dump();
    // Compared as text, so key order counts: here content comes before role, unlike in the Ollama
    // request. The request asks for a stream even with no progress callback set, yet the reply
    // sent back is one plain JSON object, so the command has to accept that form as well.
    EXPECT_EQ(request.body,
              R"({"messages":[{"content":)" + system +
                  R"(,"role":"system"},{"content":"x","role":"assistant"},{"content":"q","role":"user"}],)"
                  R"("model":"gpt-4o","function_call":{"name":"get_python_code"},"functions":[{)"
                  R"("name":"get_python_code","description":"The function to call to generate a )"
                  R"(Python code cell.","parameters":{"type":"object","properties":{"code":{"type":)"
                  R"("string","description":"JSON formatted string of Python source code to )"
                  R"(execute."}},"required":["code"]}}],"stream":true})");
    EXPECT_EQ(run.console, std::vector<std::string>{"Function call arguments: " +
                                                    common::quote_literal("{\"code\": \"print(1)\"}")});
}

struct ReplyCase {
    std::string name;
    std::vector<Step> script;
    Answer expected;
    std::vector<std::string> console;
    std::size_t requests = 1;
};

// Puts a text on the failure side of an Answer; a plain string would convert to the success side.
Answer failure(std::string text) { return std::unexpected(std::move(text)); }

TEST(OpenAi, RepliesAreInterpretedStepByStep) {
    // Thirteen characters that stop inside a string value; the parser meets the end of the text
    // where the fourteenth would be, hence column 14.
    const std::string cut_off = R"({"code": "pri)";
    // The first choice in array order is used, whatever its index says, and a call in a later
    // choice does not make up for its lack in the first. An unescaped line feed inside the
    // arguments' JSON string is dropped from the expected code, with the two spaces after it kept;
    // the escaped one survives as a line break. Among the 429 replies, insufficient_quota ends the
    // command at once, while another type, a null one or none at all leads to a retry.
    const ReplyCase cases[] = {
        {"extra keys everywhere",
         {{.body = completion(
               R"([{"index":0,"logprobs":null,"finish_reason":"stop","extra":1,"message":{"role":"assistant","content":"hi","refusal":null,"function_call":{"name":"other","arguments":"{\"code\":\"a\",\"more\":[1]}"}}}],)"
               R"("unknown":{"a":1})",
               R"("system_fingerprint":"fp","usage":{"prompt_tokens":1},)")}},
         "a",
         {"Function call arguments: " + common::quote_literal(R"({"code":"a","more":[1]})")}},
        {"two choices, only the second with a call",
         {{.body = completion(
               R"([{"index":0,"message":{"role":"assistant","content":"no"}},{"index":1,"message":{"role":"assistant","function_call":{"name":"get_python_code","arguments":"{\"code\":\"b\"}"}}}])")}},
         failure("No function call in the response."),
         {}},
        {"two choices, the first is used",
         {{.body = completion(
               R"([{"index":1,"message":{"role":"assistant","function_call":{"name":"f","arguments":"{\"code\":\"first\"}"}}},{"index":0,"message":{"role":"assistant","function_call":{"name":"f","arguments":"{\"code\":\"second\"}"}}}])")}},
         "first",
         {"Function call arguments: " + common::quote_literal(R"({"code":"first"})")}},
        {"no choices", {{.body = completion("[]")}}, failure("No choices in the response"), {}},
        {"raw line break inside the arguments",
         {{.body = with_arguments(R"("{\"code\": \"x = 1\n  y = 2\"}")")}},
         "x = 1  y = 2",
         {R"(Function call arguments: "{\"code\": \"x = 1\n  y = 2\"}")"}},
        {"escaped line break",
         {{.body = with_arguments(R"("{\"code\": \"x = 1\\ny = 2\"}")")}},
         "x = 1\ny = 2",
         {R"(Function call arguments: "{\"code\": \"x = 1\\ny = 2\"}")"}},
        {"arguments a string",
         {{.body = with_arguments(R"("\"print(1)\"")")}},
         failure("No code found in function call arguments"),
         {R"(Function call arguments: "\"print(1)\"")"}},
        {"arguments an array",
         {{.body = with_arguments(R"("[\"code\"]")")}},
         failure("No code found in function call arguments"),
         {R"(Function call arguments: "[\"code\"]")"}},
        {"numeric code",
         {{.body = with_arguments(R"("{\"code\": 5}")")}},
         failure("No code found in function call arguments"),
         {R"(Function call arguments: "{\"code\": 5}")"}},
        {"cut-off arguments",
         {{.body = with_arguments(nlohmann::json(cut_off).dump())}},
         failure("Failed to parse function call arguments: parse error at line 1, column 14: "
                 "syntax error while parsing value - invalid string: missing closing quote; last "
                 "read: '\"pri'"),
         {"Function call arguments: " + common::quote_literal(cut_off),
          "Failed to parse function call arguments: parse error at line 1, column 14: syntax "
          "error while parsing value - invalid string: missing closing quote; last read: '\"pri'"}},
        {"success without an id",
         {{.body = R"({"object":"chat.completion","created":1,"model":"m","choices":[]})"}},
         failure("failed to deserialize api response: missing field `id` at line 1, column 65"),
         {}},
        {"unknown finish reason",
         {{.body = completion(R"([{"index":0,"finish_reason":"tired","message":{"role":"assistant"}}])")}},
         failure("failed to deserialize api response: unknown variant `tired`, expected one of "
                 "`stop`, `length`, `tool_calls`, `content_filter`, `function_call` at line 1, "
                 "column 129"),
         {}},
        {"500 with an HTML page",
         {{.status = 500, .body = "<html><body>Bad gateway</body></html>"}},
         failure("failed to deserialize api response: parse error at line 1, column 1: syntax "
                 "error while parsing value - invalid literal; last read: '<'"),
         {}},
        {"refused key",
         {{.status = 401, .body = api_error(R"("invalid_request_error")", "Incorrect API key provided")}},
         failure(R"(Some("invalid_request_error"): Incorrect API key provided)"),
         {}},
        {"error without a type",
         {{.status = 400, .body = api_error("null", "Bad request")}},
         failure("None: Bad request"),
         {}},
        {"429 out of quota, no retry",
         {{.status = 429, .body = api_error(R"("insufficient_quota")", "You exceeded your current quota")},
          {.body = with_arguments(R"("{\"code\":\"late\"}")")}},
         failure(R"(Some("insufficient_quota"): You exceeded your current quota)"),
         {}},
        {"429 rate limited, retried until success",
         {{.status = 429, .body = api_error(R"("requests")", "Rate limit reached")},
          {.status = 429, .body = api_error("null", "Rate limit reached")},
          {.status = 429, .body = R"({"error":{"message":"Slow down"}})"},
          {.body = with_arguments(R"("{\"code\":\"done\"}")")}},
         "done",
         {R"(Function call arguments: "{\"code\":\"done\"}")"},
         4},
    };
    for (const ReplyCase& c : cases) {
        // The script is played in order. The quota case has a spare success step, so an unwanted
        // retry would change its answer to "late".
        FakeServer server(c.script);
        const Outcome run = ask(server.base(), "sk-test");
        EXPECT_EQ(run.answer, c.expected) << c.name;
        EXPECT_EQ(run.console, c.console) << c.name;
        EXPECT_EQ(server.requests().size(), c.requests) << c.name;
        // With the draw fixed at 0, each wait is one and a half times the one before: 250 ms, 375
        // ms, 562.5 ms.
        std::vector<std::chrono::nanoseconds> expected_waits = {250ms, 375ms, 562500us};
        // One wait fewer than requests: 4 requests keep all three, 1 keeps none. requests must lie
        // between 1 and 4, as 0 would wrap around to a huge size and more than 4 would pad the
        // list with zero waits.
        expected_waits.resize(c.requests - 1);
        EXPECT_EQ(run.waits, expected_waits) << c.name;
    }
}

TEST(OpenAi, RateLimitingGivesUpAfterFifteenMinutesWithTheLastError) {
    // The single step answers each attempt with 429, so only the time limit can end the retries.
    FakeServer server({{.status = 429, .body = api_error(R"("requests")", "Rate limit reached")}});
    // Each reading of the clock is ten minutes later than the one before.
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    auto clock = [now] { return *now += 10min; };
    // If the clock is read once at the start and once per refusal, it shows 10, 20 and 30 minutes:
    // 10 have passed at the first refusal, which allows a retry, and 20 at the second, which is
    // over the limit. That gives two requests and one wait.
    const Outcome run = ask(server.base(), "k", "[]", clock);
    EXPECT_EQ(run.answer, failure(R"(Some("requests"): Rate limit reached)"));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(run.waits.size(), 1u);
}

TEST(OpenAi, RateLimitedAttemptIsRetriedAfterARealTimerWait) {
    FakeServer server({{.status = 429, .body = api_error(R"("requests")", "Rate limit reached")},
                       {.body = with_arguments(R"("{\"code\":\"ok\"}")")}});
    openai::Setup setup = openai::Setup::standard();
    setup.base_url = server.base();
    setup.console = [](std::string_view, std::optional<std::string_view>) {};
    setup.random = [] { return 0.0; };  // the shortest first wait: 250 ms
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = testing::await_answer([&](Reply reply) {
        openai::ask(
            Question{.question = "q", .csvData = "{}", .messages = "[]", .service = gateway::OpenAi{"k"}},
            std::move(reply), std::move(setup));
    });
    EXPECT_EQ(answer, Answer("ok"));
    // Only a lower bound is checked, as a busy machine may take longer than the wait itself.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(OpenAi, TheChosenModelIsAskedAndAPulledAbortEndsTheRateLimitWait) {
    FakeServer server({{.status = 429, .body = api_error(R"("requests")", "Rate limit reached")},
                       {.body = with_arguments(R"("{\"code\":\"ok\"}")")}});
    auto abort = std::make_shared<http::Abort>();
    openai::Setup setup = openai::Setup::standard();
    setup.base_url = server.base();
    setup.console = [](std::string_view, std::optional<std::string_view>) {};
    // The wait is where the user gives up: the retry must not go out.
    setup.timer = [abort, &engine = *setup.engine](std::chrono::nanoseconds, std::function<void()> retry) {
        // Pulled before the retry is queued, so the retry is sure to find it pulled.
        abort->pull();
        // engine is bound to the engine object itself, not to the pointer in setup, so it stays
        // valid after setup is moved into the command.
        engine.after(0ns, std::move(retry));
    };
    const Answer answer = testing::await_answer([&](Reply reply) {
        openai::ask(Question{.question = "q",
                             .csvData = "{}",
                             .messages = "[]",
                             .service = gateway::OpenAi{"k"},
                             .model = "gpt-4.1",
                             .abort = abort},
                    std::move(reply), std::move(setup));
    });
    // Had the retry gone out, the second step would have made the answer "ok".
    EXPECT_EQ(answer, failure("the request was cancelled"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["model"], "gpt-4.1");
}

TEST(OpenAi, KeysAndMessagesAreCheckedBeforeAnythingIsSent) {
    FakeServer server({{.body = with_arguments(R"("{\"code\":\"x\"}")")}});
    const std::string key_failure =
        "The OpenAI API key contains a control character and cannot be sent; enter the key "
        "again in the settings";
    // A line feed in a header value would end the header line. The key is refused for it, not
    // trimmed, even when it stands at the very end.
    EXPECT_EQ(ask(server.base(), "sk-abc\n").answer, failure(key_failure));
    // 0x7f is DEL, a control character that a check for codes below 0x20 alone would not find.
    EXPECT_EQ(ask(server.base(), std::string("sk\x7f")).answer, failure(key_failure));
    // Roles are held to a fixed list here, case included, while the Ollama command passes
    // Assistant through. Column 20 is the closing quote of the role's value.
    EXPECT_EQ(ask(server.base(), "k", R"([{"role":"Assistant","content":"x"}])").answer,
              failure("unknown variant `Assistant`, expected one of `system`, `user`, "
                      "`assistant` at line 1, column 20"));
    EXPECT_TRUE(server.requests().empty());

    // A tab may stand in a header value; an empty key is sent as the bare scheme.
    EXPECT_EQ(ask(server.base(), "sk\tx").answer, Answer("x"));
    EXPECT_EQ(ask(server.base(), "").answer, Answer("x"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("authorization"), "Bearer sk\tx");
    // Only the start is compared: in HTTP, white space at the end of a header value is not part of
    // the value, so the blank after Bearer may be gone.
    EXPECT_TRUE(requests[1].header("authorization").starts_with("Bearer"));
}

TEST(OpenAi, TransportFailuresAreHttpErrors) {
    // The path in the base URL has to stay: /chat/completions is appended to it in the URL that
    // the failure quotes.
    const std::string base = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/v1";
    const Outcome run = ask(base, "k");
    ASSERT_FALSE(run.answer.has_value());
    EXPECT_TRUE(run.answer.error().starts_with("http error: error sending request for url (" + base +
                                               "/chat/completions): "))
        << run.answer.error();
}

// The events of a reply whose call's arguments come in pieces of a few characters.
std::string call_events(const std::string& arguments) {
    // The first event carries the function's name and empty arguments, the following ones a piece
    // of the arguments each, and the last an empty delta with the finish reason, before the [DONE]
    // marker. A blank line ends each event, hence the doubled line breaks.
    std::string wire;
    auto event = [&](const nlohmann::json& delta, const nlohmann::json& finish) {
        wire += "data: " +
                nlohmann::json({{"id", "chatcmpl-1"},
                                {"object", "chat.completion.chunk"},
                                {"choices", {{{"index", 0}, {"delta", delta}, {"finish_reason", finish}}}}})
                    .dump() +
                "\n\n";
    };
    event({{"role", "assistant"}, {"function_call", {{"name", "get_python_code"}, {"arguments", ""}}}},
          nullptr);
    for (const std::string& piece : testing::pieces_of(arguments, 3)) {
        event({{"function_call", {{"arguments", piece}}}}, nullptr);
    }
    // An explicit empty object, since a default json value would be written as null instead of {}.
    event(nlohmann::json::object(), "function_call");
    return wire + "data: [DONE]\n\n";
}

openai::Setup streaming_setup(const FakeServer& server, const testing::CapturedConsole& console) {
    openai::Setup setup = openai::Setup::standard();
    setup.base_url = server.base();
    setup.console = console.sink();
    // Short, so that the silence test ends quickly; a stream has to send something more often than
    // this to get through.
    setup.silence_limit = 300ms;
    return setup;
}

TEST(OpenAi, AStreamedReplyGrowsInViewAndGivesTheCodeOfAWholeReply) {
    // Holds multi-byte characters, quotes and line breaks, so that a piece can end in the middle
    // of a JSON escape and the partial code still has to be a sound beginning of the whole.
    const std::string code = "s = \"\u00e9\U0001F600\"\nfor i in range(3):\n    print(s, i)\n";
    const std::string arguments = nlohmann::json({{"code", code}}).dump();
    FakeServer server({testing::streamed(call_events(arguments), "text/event-stream", 7, 0.01)});
    testing::CapturedConsole console;
    testing::ProgressLog progress;
    const Answer answer = testing::await_answer([&](Reply reply) {
        openai::ask(Question{.question = "q",
                             .csvData = "{}",
                             .messages = "[]",
                             .service = gateway::OpenAi{"k"},
                             .progress = progress.sink()},
                    std::move(reply), streaming_setup(server, console));
    });
    EXPECT_EQ(answer, Answer(code));
    // The arguments are logged once, joined, and not piece by piece.
    EXPECT_EQ(*console.lines,
              std::vector<std::string>{"Function call arguments: " + common::quote_literal(arguments)});
    testing::expect_growing_towards(progress.taken(), code);
}

TEST(OpenAi, AStreamThatFallsSilentFailsAndClosesItsConnection) {
    // The first 40 characters end inside the first event, before its blank line, so no whole event
    // ever arrives.
    Step step = testing::streamed(call_events(R"({"code": "x"})").substr(0, 40), "text/event-stream", 40, 0);
    // 20 s of silence is far more than the 300 ms limit, so the limit ends the exchange and not
    // the server.
    step.stall = 20;
    FakeServer server({step});
    testing::CapturedConsole console;
    const Answer answer = testing::await_answer([&](Reply reply) {
        openai::ask(
            Question{.question = "q", .csvData = "{}", .messages = "[]", .service = gateway::OpenAi{"k"}},
            std::move(reply), streaming_setup(server, console));
    });
    // The text is not worked out from silence_limit, which is 300 ms here.
    EXPECT_EQ(answer, failure("The model sent nothing for 60 seconds."));
    testing::expect_connection_closed(server);
}

}  // namespace
}  // namespace lumera::gateway
