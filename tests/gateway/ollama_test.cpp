/*
 * Runs the chat command and the model listing against scripted loopback servers and checks the
 * answer, the bytes sent and the console lines. A blocking helper wraps the callback-style
 * command, and the request is read back from the server afterwards. A chat passes through stages
 * with failure texts of their own: decoding the message history, sending, decoding the reply, then
 * parsing the JSON held in the reply's content for its code. The last tests stream the reply line
 * by line, follow the growing code through the progress callback, and stop one stream midway by an
 * abort.
 */
#include "common/literal.h"
#include "gateway/ollama.h"
#include "gateway/ollama_models.h"
#include "gateway/prompts.h"

#include "fake_server.h"
#include "streaming.h"

#include <gtest/gtest.h>

#include <future>

namespace lumera::gateway {
namespace {

using testing::FakeServer;
using testing::Step;

// The message content is itself a JSON document held in a string, so a line break in the code is
// escaped twice and turns real only after both decodings. eval_duration is 2^64 - 1, the largest
// unsigned 64-bit value, which a signed or double field could not hold exactly.
const std::string full_reply =
    R"({"model":"llama3","created_at":"2024-05-01T10:00:00Z","message":{"role":"assistant",)"
    R"("content":"{\"code\": \"print('hi')\\nx = 1\"}"},"done":true,"done_reason":"stop",)"
    R"("total_duration":5,"load_duration":4,"prompt_eval_count":3,"prompt_eval_duration":2,)"
    R"("eval_count":1,"eval_duration":18446744073709551615})";

// content_json is pasted in as it stands, so it must be a complete JSON literal with its own
// quotes and escapes.
std::string reply_with_content(const std::string& content_json) {
    return R"({"model":"m","created_at":"t","message":{"role":"assistant","content":)" + content_json +
           R"(},"done":true})";
}

struct Outcome {
    Answer answer;
    std::vector<std::string> console;
};

// Blocks until the command answers. question and model are moved out inside the start function, so
// that function can serve one call only.
Outcome ask(const std::string& address, const std::string& messages, std::string question = "q",
            std::optional<std::string> model = std::nullopt) {
    testing::CapturedConsole console;
    Answer answer = testing::await_answer([&](Reply reply) {
        ollama::ask(Question{.question = std::move(question),
                             .csvData = "{}",
                             .messages = messages,
                             .service = gateway::Ollama{address},
                             .model = std::move(model)},
                    std::move(reply),
                    ollama::Setup{.engine = &http::Engine::shared(), .console = console.sink()});
    });
    return {std::move(answer), *console.lines};
}

TEST(Ollama, SendsTheFourKeysAndAnswersWithTheCode) {
    FakeServer server({{.body = full_reply}});
    // The outer spaces and the line break of the question have to reach the request body
    // unchanged.
    const Outcome outcome = ask(server.base(), "[]", "  Plot\nit ");
    EXPECT_EQ(outcome.answer, Answer("print('hi')\nx = 1"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/chat");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "*/*");
    EXPECT_EQ(request.header("authorization"), "");
    // The system message is the fixed prompt followed by the csvData in double quotes; dump() adds
    // the JSON escaping that the body needs.
    const std::string system = nlohmann::json(std::string(fixed_prompt(Backend::Ollama)) + "\"{}\"").dump();
    // Compared as text, not as parsed JSON, so key order and spacing are pinned too.
    EXPECT_EQ(request.body,
              R"({"model":"llama3","messages":[{"role":"system","content":)" + system +
                  R"(},{"role":"user","content":"  Plot\nit "}],"stream":true,"format":"json"})");

    // The logged reply is rebuilt from decoded fields: done_reason was sent but does not show, and
    // the largest 64-bit count comes out digit for digit.
    EXPECT_EQ(outcome.console,
              (std::vector<std::string>{
                  "The list of messages: \"[]\"",
                  "Response: " + common::quote_literal(
                                     "{\n"
                                     "  \"model\": \"llama3\",\n"
                                     "  \"created_at\": \"2024-05-01T10:00:00Z\",\n"
                                     "  \"message\": {\n"
                                     "    \"role\": \"assistant\",\n"
                                     "    \"content\": \"{\\\"code\\\": \\\"print('hi')\\\\nx = 1\\\"}\"\n"
                                     "  },\n"
                                     "  \"done\": true,\n"
                                     "  \"total_duration\": 5,\n"
                                     "  \"load_duration\": 4,\n"
                                     "  \"prompt_eval_count\": 3,\n"
                                     "  \"prompt_eval_duration\": 2,\n"
                                     "  \"eval_count\": 1,\n"
                                     "  \"eval_duration\": 18446744073709551615\n"
                                     "}")}));
}

TEST(Ollama, ConversationPassesThroughWithItsRolesAndIsLogged) {
    FakeServer server({{.body = full_reply}});
    // The role keeps its capital A, while the extra output key must be neither sent on nor logged.
    const std::string messages = R"([{"role":"Assistant","content":"a\"b","output":{"type":"string"}}])";
    const Outcome outcome = ask(server.base(), messages);
    ASSERT_TRUE(outcome.answer.has_value());
    const auto sent = nlohmann::json::parse(server.requests().at(0).body)["messages"];
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], nlohmann::json({{"role", "Assistant"}, {"content", "a\"b"}}));
    EXPECT_EQ(outcome.console.at(0),
              "The list of messages: " +
                  common::quote_literal(
                      "[\n  {\n    \"role\": \"Assistant\",\n    \"content\": \"a\\\"b\"\n  }\n]"));
}

TEST(Ollama, TheChosenModelIsTheRequestsModel) {
    FakeServer server({{.body = full_reply}});
    EXPECT_TRUE(ask(server.base(), "[]", "q", "qwen2.5-coder").answer.has_value());
    // model is the first key of the body, so a prefix is enough to check it; with no model chosen
    // the body says llama3, as the first test shows.
    EXPECT_TRUE(server.requests().at(0).body.starts_with(R"({"model":"qwen2.5-coder","messages":)"));
}

// Blocks until the list or its failure text arrives. The future has no time limit, so the listing
// itself has to give up on a server that stays silent.
ModelList list_models(const std::string& address) {
    auto promise = std::make_shared<std::promise<ModelList>>();
    auto future = promise->get_future();
    ollama::list_models(
        address, [promise](ModelList names) { promise->set_value(std::move(names)); },
        http::Engine::shared());
    return future.get();
}

TEST(Ollama, ModelListIsTheTagsNamesInOrder) {
    // The second entry has a model key but no name and is left out of the list; size is ignored.
    FakeServer server({{.body = R"({"models":[{"name":"llama3:latest","size":1},{"model":"nameless"},)"
                                R"({"name":"qwen2.5-coder:7b"}]})"}});
    EXPECT_EQ(list_models(server.base()),
              ModelList(std::vector<std::string>{"llama3:latest", "qwen2.5-coder:7b"}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/api/tags");
}

TEST(Ollama, ModelListFailuresAreTexts) {
    FakeServer not_found({{.status = 404, .body = "404 page not found"}});
    FakeServer prose({{.body = "hello"}});
    // The reply is held back for 20 s; the send failure expected below means that the listing
    // gives up before then.
    FakeServer silent({{.body = "{}", .delay = 20}});
    const std::pair<std::string, std::string> cases[] = {
        {not_found.base(), "Failed to list models: the server answered with status 404"},
        {prose.base(), "Failed to parse response: the reply is not JSON"},
        {"11434", "Failed to send request: builder error"},
        {"http://127.0.0.1:" + std::to_string(testing::closed_port()),
         "Failed to send request: error sending request"},
        // A server that never answers gives up after a few seconds rather than hanging the field.
        {silent.base(), "Failed to send request: error sending request"},
    };
    for (const auto& [address, prefix] : cases) {
        const ModelList names = list_models(address);
        ASSERT_FALSE(names.has_value()) << address;
        EXPECT_TRUE(names.error().starts_with(prefix)) << names.error();
    }
}

TEST(Ollama, AddressIsConcatenatedAsTyped) {
    FakeServer server({{.body = full_reply}});
    // The base already ends in a slash and /api/chat is appended without merging the two, so the
    // path starts with a double slash.
    EXPECT_TRUE(ask(server.base() + "/", "[]").answer.has_value());
    EXPECT_EQ(server.requests().at(0).path, "//api/chat");
}

struct ReplyCase {
    std::string name;
    Step step;
    std::string expected;  // the failure text, or the code when `succeeds`
    bool succeeds = false;
    std::string console_tail;  // the expected "Response: " value before quoting, if any
};

TEST(Ollama, RepliesAreDecodedOrFailWithTheirTexts) {
    // The HTTP status plays no part in decoding: the 404 body fails for its lack of a model just
    // as the 200 one does. A missing field is known only at the closing brace, so {"error":"x"},
    // which has 13 characters, fails at column 13. Content that parses but holds no string under
    // code gives one general text, be it a number, another key or an array. Null and absent
    // durations are both logged as null.
    const ReplyCase cases[] = {
        {"error-only object",
         {.status = 404, .body = R"({"error":"model 'llama3' not found"})"},
         "Failed to parse response: error decoding response body: missing field `model` at line "
         "1, column 36"},
        {"error object on success status",
         {.body = R"({"error":"x"})"},
         "Failed to parse response: error decoding response body: missing field `model` at line "
         "1, column 13"},
        {"empty body",
         {.body = ""},
         "Failed to parse response: error decoding response body: parse error at line 1, column "
         "1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
         "literal"},
        {"negative duration",
         {.body =
              R"({"model":"m","created_at":"t","message":{"role":"a","content":"{}"},"done":true,"eval_count":-1})"},
         "Failed to parse response: error decoding response body: invalid type: integer `-1`, "
         "expected an unsigned 64-bit integer at line 1, column 95"},
        {"string for done",
         {.body = R"({"model":"m","created_at":"t","message":{"role":"a","content":"{}"},"done":"yes"})"},
         "Failed to parse response: error decoding response body: invalid type: string \"yes\", "
         "expected a boolean at line 1, column 80"},
        {"repeated model",
         {.body =
              R"({"model":"m","model":"n","created_at":"t","message":{"role":"a","content":"{}"},"done":true})"},
         "Failed to parse response: error decoding response body: duplicate field `model` at "
         "line 1, column 20"},
        {"prose content",
         {.body = reply_with_content(R"("Here is your chart.")")},
         "Failed to parse JSON: parse error at line 1, column 1: syntax error while parsing value "
         "- invalid literal; last read: 'H'"},
        {"numeric code",
         {.body = reply_with_content(R"("{\"code\": 5}")")},
         "An error occurred - could not generate a response"},
        {"no code key",
         {.body = reply_with_content(R"("{\"python\": \"x\"}")")},
         "An error occurred - could not generate a response"},
        {"array content",
         {.body = reply_with_content(R"("[\"code\"]")")},
         "An error occurred - could not generate a response"},
        {"null and absent durations",
         {.body =
              R"({"model":"m","created_at":"t","message":{"role":"assistant","content":"{\"code\":\"x\"}"},"done":false,"total_duration":null,"eval_count":7,"context":[1,2]})"},
         "x",
         true,
         "{\n  \"model\": \"m\",\n  \"created_at\": \"t\",\n  \"message\": {\n    \"role\": "
         "\"assistant\",\n    \"content\": \"{\\\"code\\\":\\\"x\\\"}\"\n  },\n  \"done\": false,\n"
         "  \"total_duration\": null,\n  \"load_duration\": null,\n  \"prompt_eval_count\": null,\n"
         "  \"prompt_eval_duration\": null,\n  \"eval_count\": 7,\n  \"eval_duration\": null\n}"},
    };
    for (const ReplyCase& c : cases) {
        FakeServer server({c.step});
        const Outcome outcome = ask(server.base(), "[]");
        if (c.succeeds) {
            EXPECT_EQ(outcome.answer, Answer(c.expected)) << c.name;
        } else {
            EXPECT_EQ(outcome.answer, Answer(std::unexpected(c.expected))) << c.name;
        }
        // A decoded reply leaves two console lines, the messages and the response; an undecodable
        // one leaves only the messages. "Failed to parse JSON" is about the content inside a
        // decoded reply, so it counts as decoded here.
        const bool decoded = !c.expected.starts_with("Failed to parse response");
        EXPECT_EQ(outcome.console.size(), decoded ? 2u : 1u) << c.name;
        if (!c.console_tail.empty()) {
            EXPECT_EQ(outcome.console.at(1), "Response: " + common::quote_literal(c.console_tail)) << c.name;
        }
    }
}

TEST(Ollama, TransportFailuresNameTheirStage) {
    const int closed = testing::closed_port();
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed);
    const Outcome refused_outcome = ask(refused, "[]");
    ASSERT_FALSE(refused_outcome.answer.has_value());
    EXPECT_TRUE(refused_outcome.answer.error().starts_with(
        "Failed to send request: error sending request for url (" + refused + "/api/chat): "))
        << refused_outcome.answer.error();
    // The messages are logged before sending, so their line is there even when the connection is
    // refused.
    EXPECT_EQ(refused_outcome.console.size(), 1u);

    const Outcome bare_port = ask("11434", "[]");
    ASSERT_FALSE(bare_port.answer.has_value());
    EXPECT_TRUE(bare_port.answer.error().starts_with("Failed to send request: builder error"))
        << bare_port.answer.error();

    // A connection dropped instead of answered counts as a failure to send, since no reply ever
    // began.
    FakeServer dropping({{.action = "drop"}});
    const Outcome dropped = ask(dropping.base(), "[]");
    ASSERT_FALSE(dropped.answer.has_value());
    EXPECT_TRUE(dropped.answer.error().starts_with("Failed to send request: error sending request for url ("))
        << dropped.answer.error();

    // Here the reply begins but is cut short, so the failure belongs to decoding and no longer to
    // sending.
    FakeServer truncating({{.body = full_reply, .action = "truncate"}});
    const Outcome truncated = ask(truncating.base(), "[]");
    ASSERT_FALSE(truncated.answer.has_value());
    EXPECT_TRUE(
        truncated.answer.error().starts_with("Failed to parse response: error decoding response body: "))
        << truncated.answer.error();
}

TEST(Ollama, UndecodableMessagesFailBeforeAnythingIsSentOrLogged) {
    FakeServer server({{.body = full_reply}});
    // Column 30 is the last letter of null, which fills columns 27 to 30 of this text.
    const Outcome outcome = ask(server.base(), R"([{"role":"user","content":null}])");
    EXPECT_EQ(outcome.answer,
              Answer(std::unexpected(std::string("Failed to parse messages: invalid type: null, expected a "
                                                 "string at line 1, column 30"))));
    // The messages are decoded ahead of the first console line and of the request, so a failure
    // there leaves no trace in either.
    EXPECT_TRUE(outcome.console.empty());
    EXPECT_TRUE(server.requests().empty());
}

// Builds a streamed reply as newline-delimited JSON: one object with done false for each piece of
// the content, then an empty piece with done true as the end mark. dump() throws on invalid UTF-8,
// so a piece must not end inside a multi-byte character.
std::string chat_lines(const std::string& content) {
    std::string wire;
    auto line = [&](const std::string& piece, bool done) {
        wire += nlohmann::json({{"model", "llama3"},
                                {"created_at", "t"},
                                {"message", {{"role", "assistant"}, {"content", piece}}},
                                {"done", done}})
                    .dump() +
                "\n";
    };
    for (const std::string& piece : testing::pieces_of(content, 3)) line(piece, false);
    line("", true);
    return wire;
}

struct Streamed {
    Answer answer;
    std::vector<testing::ProgressLog::Entry> progress;
};

// Drops the console lines, as the streaming tests look only at the answer, the progress and the
// connection. The silence limit is 10 s, long enough that the scripted streams are not meant to
// reach it.
ollama::Setup streaming_setup() {
    return ollama::Setup{.engine = &http::Engine::shared(),
                         .console = [](std::string_view, std::optional<std::string_view>) {},
                         .silence_limit = std::chrono::seconds(10)};
}

Streamed ask_streaming(const FakeServer& server) {
    testing::ProgressLog progress;
    Question question{
        .question = "q", .csvData = "{}", .messages = "[]", .service = gateway::Ollama{server.base()}};
    question.progress = progress.sink();
    Answer answer = testing::await_answer(
        [&](Reply reply) { ollama::ask(std::move(question), std::move(reply), streaming_setup()); });
    // The entries are taken after the answer has come, so they cover the whole run.
    return {std::move(answer), progress.taken()};
}

TEST(Ollama, AStreamedReplyGrowsInViewAndGivesTheCodeOfAWholeReply) {
    // In UTF-8 the accented letter takes two bytes and the emoji four, so a reader fed with byte
    // chunks has to cope with a character that arrives in parts.
    const std::string code = "s = \"\u00e9\U0001F600\"\nprint(s)\n";
    FakeServer server({testing::streamed(chat_lines(nlohmann::json({{"code", code}}).dump()),
                                         "application/x-ndjson", 11, 0.01)});
    const Streamed run = ask_streaming(server);
    EXPECT_EQ(run.answer, Answer(code));
    testing::expect_growing_towards(run.progress, code);
}

TEST(Ollama, StoppingMidStreamClosesTheConnection) {
    FakeServer server({testing::streamed(chat_lines(R"j({"code": "print('a long answer')"})j"),
                                         "application/x-ndjson", 30, 0.2)});
    auto abort = std::make_shared<http::Abort>();
    Question question{
        .question = "q", .csvData = "{}", .messages = "[]", .service = gateway::Ollama{server.base()}};
    question.abort = abort;
    // The first partial code pulls the abort, so the cancellation falls in the middle of the
    // reply. The question holds the same abort, which is how the pull reaches the exchange.
    question.progress = [abort](std::string) { abort->pull(); };  // "Stop waiting" once code shows
    const Answer answer = testing::await_answer(
        [&](Reply reply) { ollama::ask(std::move(question), std::move(reply), streaming_setup()); });
    // The cancellation text comes through bare, without the stage prefix that the transport
    // failures carry.
    EXPECT_EQ(answer, Answer(std::unexpected("the request was cancelled")));
    testing::expect_connection_closed(server);
}

}  // namespace
}  // namespace lumera::gateway
