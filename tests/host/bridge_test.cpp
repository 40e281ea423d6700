/*
 * Drives a CommandBridge with JSON messages and checks the exact answers, while recorders stand in
 * for the services the bridge calls. A call enters as dumped text and may queue a worker task,
 * which can end in a recorded question held together with its reply callback. The test then plays
 * the gateway by calling that callback, and the answer shows up once the main queue is drained.
 * Checks placed between these steps rely on queued tasks waiting for drain(). The last two tests
 * leave the bridge aside and exercise the web address rule and Reply directly.
 */
#include "gateway/http.h"
#include "host/arguments.h"
#include "host/command_bridge.h"
#include "host/web_address.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace lumera::host {
namespace {

using nlohmann::json;

// Workers and the main thread are queues the test drains by hand, so ordering is explicit.
struct Harness {
    std::deque<Task> workers;
    std::deque<Task> main;
    std::vector<std::string> opened;
    bool opener_starts = true;
    // Questions in the order the workers handed them over, each with the callback that answers it.
    // Nothing replies by itself: a test finishes ask i by calling asked[i].second.
    std::vector<std::pair<gateway::Question, gateway::Reply>> asked;
    std::vector<std::pair<std::string, std::function<void(gateway::ModelList)>>> listed;
    std::vector<std::string> pushed;
    // Declared last so that the queues and recorders exist before the bridge and outlive it. The
    // callbacks capture this, so a Harness has to stay where it was built. The designated
    // initializers must follow the declaration order of the fields.
    CommandBridge bridge{
        "secret-token",
        {
            .on_worker = [this](Task t) { workers.push_back(std::move(t)); },
            .on_main = [this](Task t) { main.push_back(std::move(t)); },
            .start_url_opener =
                [this](const std::string& url) {
                    opened.push_back(url);
                    return opener_starts;
                },
            .ask = [this](gateway::Question q,
                          gateway::Reply r) { asked.emplace_back(std::move(q), std::move(r)); },
            .list_ollama_models =
                [this](std::string a, std::function<void(gateway::ModelList)> r) {
                    listed.emplace_back(std::move(a), std::move(r));
                },
            .push_to_page = [this](const std::string& event) { pushed.push_back(event); },
        }};

    // Runs until both queues are empty, because a task may queue more work on either one. A main
    // task runs only while no worker task is waiting.
    void drain() {
        while (!workers.empty() || !main.empty()) {
            auto& queue = workers.empty() ? main : workers;
            // Taken out and removed before it runs, so the queue holds only waiting work when the
            // task adds more.
            auto task = std::move(queue.front());
            queue.pop_front();
            task();
        }
    }

    // Sends one call and returns where its answer will land.
    std::shared_ptr<std::vector<Answer>> call(const json& message, bool trusted = true) {
        // Shared with the callback because an answer may arrive long after this function has
        // returned. A vector rather than a single slot makes a second answer visible as a size of
        // 2.
        auto answers = std::make_shared<std::vector<Answer>>();
        bridge.handle(message.dump(), trusted, Reply([answers](const Answer& a) { answers->push_back(a); }));
        return answers;
    }
    // Adds the right token and counts as trusted, so the command itself is what gets tested.
    // Refusal cases use call() to control both.
    std::shared_ptr<std::vector<Answer>> invoke(const std::string& command,
                                                const json& args = json::object()) {
        return call({{"token", "secret-token"}, {"command", command}, {"args", args}});
    }
};

Answer failure(std::string text) { return std::unexpected(std::move(text)); }

// Enough for both ask_openai and ask_ollama. csvData and messages are strings that hold JSON text,
// not nested values; an array for messages is refused below.
const json all_four = {{"apiKeyOrPort", "k"}, {"question", "q"}, {"csvData", "{}"}, {"messages", "[]"}};

// Works on its own copy, so all_four stays unchanged between cases. An existing key is
// overwritten, and calls can be nested to spoil two arguments at once.
json with(json args, const std::string& key, json value) {
    args[key] = std::move(value);
    return args;
}

TEST(CommandBridge, FailureTextsForNamesAndArguments) {
    // Expected for an empty object and for an array alike. apiKeyOrPort is absent as well, yet
    // question is the one reported, because ask_ollama decodes it first; ask_openai starts with
    // the key instead.
    const std::string ollama_missing =
        "invalid args `question` for command `ask_ollama`: command ask_ollama missing required key question";
    // Only the description of the found value varies: "integer `5`" gives "... invalid type:
    // integer `5`, expected a string".
    const auto bad_ollama_key = [](const char* found) {
        return "invalid args `apiKeyOrPort` for command `ask_ollama`: invalid type: " + std::string(found) +
               ", expected a string";
    };
    // The texts are compared whole, down to spacing: an empty command name leaves two spaces in
    // "command  not found", and 2.0 must keep its fraction so that it reads differently from an
    // integer.
    const struct {
        const char* command;
        json args;
        std::string expected;
    } cases[] = {
        {"ask_model", json::object(), "command ask_model not found"},
        {"Ask_openai", all_four, "command Ask_openai not found"},
        {"", json::object(), "command  not found"},
        {"ask_openai", json::object(),
         "invalid args `apiKeyOrPort` for command `ask_openai`: command ask_openai missing required key "
         "apiKeyOrPort"},
        {"ask_ollama", json::object(), ollama_missing},
        {"ask_ollama", json::array(), ollama_missing},
        {"ask_ollama", with(all_four, "apiKeyOrPort", nullptr), bad_ollama_key("null")},
        {"ask_ollama", with(all_four, "apiKeyOrPort", true), bad_ollama_key("boolean `true`")},
        {"ask_ollama", with(all_four, "apiKeyOrPort", 5), bad_ollama_key("integer `5`")},
        {"ask_ollama", with(all_four, "apiKeyOrPort", -7), bad_ollama_key("integer `-7`")},
        {"ask_ollama", with(all_four, "apiKeyOrPort", 1.5), bad_ollama_key("floating point `1.5`")},
        {"ask_ollama", with(all_four, "apiKeyOrPort", 2.0), bad_ollama_key("floating point `2.0`")},
        {"ask_ollama", with(all_four, "apiKeyOrPort", json::object()), bad_ollama_key("map")},
        {"ask_openai", with(all_four, "messages", json::array({1})),
         "invalid args `messages` for command `ask_openai`: invalid type: sequence, expected a string"},
        // The first failure in decoding order wins: for ask_openai the key comes first.
        {"ask_openai", with(with(all_four, "question", 1), "apiKeyOrPort", nullptr),
         "invalid args `apiKeyOrPort` for command `ask_openai`: invalid type: null, expected a string"},
        {"open_url", json::object(),
         "invalid args `url` for command `open_url`: command open_url missing required key url"},
        {"save_openai_key",
         {{"key", false}},
         "invalid args `key` for command `save_openai_key`: invalid type: boolean `false`, expected a "
         "string"},
        // The optional arguments: absent is fine, any other type than a string is not.
        {"ask_openai", with(all_four, "model", nullptr),
         "invalid args `model` for command `ask_openai`: invalid type: null, expected a string"},
        {"ask_ollama", with(all_four, "askId", 3),
         "invalid args `askId` for command `ask_ollama`: invalid type: integer `3`, expected a string"},
        {"cancel_ask", json::object(),
         "invalid args `askId` for command `cancel_ask`: command cancel_ask missing required key askId"},
        {"list_ollama_models",
         {{"apiKeyOrPort", json::array()}},
         "invalid args `apiKeyOrPort` for command `list_ollama_models`: invalid type: sequence, expected a "
         "string"},
    };
    for (const auto& c : cases) {
        Harness h;
        const auto answers = h.invoke(c.command, c.args);
        // Some failures are decided inside handle() and others on a worker; draining first lets
        // one check cover both.
        h.drain();
        ASSERT_EQ(answers->size(), 1u) << c.command << " " << c.args;
        EXPECT_EQ(answers->front(), failure(c.expected)) << c.command << " " << c.args;
        EXPECT_TRUE(h.asked.empty());
    }
}

TEST(CommandBridge, RequestAddressNamesWhereEachServiceIsAsked) {
    // The base already ends in /v1, so only /chat/completions is appended to it. The ollama case
    // passes its own address and gets /api/chat. The variable belongs to the whole process, hence
    // the unset at the end.
    setenv("OPENAI_BASE_URL", "http://127.0.0.1:9/v1", 1);
    const struct {
        json args;
        Answer expected;
    } cases[] = {
        {{{"service", "openai"}}, json("http://127.0.0.1:9/v1/chat/completions")},
        {{{"service", "ollama"}, {"address", "http://h:11434"}}, json("http://h:11434/api/chat")},
        {{{"service", "ollama"}},
         failure("invalid args `address` for command `request_address`: command request_address missing "
                 "required key address")},
        {{{"service", "other"}}, failure("unknown service other")},
    };
    for (const auto& c : cases) {
        Harness h;
        // No drain follows, so the answer has to be given before handle() returns.
        const auto answers = h.invoke("request_address", c.args);
        ASSERT_EQ(answers->size(), 1u) << c.args;
        EXPECT_EQ(answers->front(), c.expected) << c.args;
    }
    unsetenv("OPENAI_BASE_URL");
}

TEST(CommandBridge, ModelCommandsDecodeOnAWorkerAndAnswerOnTheMainThread) {
    Harness h;
    const auto answers = h.invoke("ask_ollama", with(all_four, "question", ""));
    EXPECT_EQ(h.workers.size(), 1u);  // nothing decoded on the main thread yet
    EXPECT_TRUE(h.asked.empty());
    h.drain();
    ASSERT_EQ(h.asked.size(), 1u);
    // Stays valid because no further question is added to the vector in this test.
    const auto& q = h.asked[0].first;
    EXPECT_EQ(q.question, "");  // an empty question is accepted and passed on
    EXPECT_EQ(q.csvData, "{}");
    EXPECT_EQ(q.messages, "[]");
    // std::get throws when another service is held, so this checks the chosen service as well as
    // the address. For ask_ollama, apiKeyOrPort ends up as that address.
    EXPECT_EQ(std::get<gateway::Ollama>(q.service).address, "k");

    h.asked[0].second(std::string("print(1)"));  // as if from the gateway's thread
    EXPECT_TRUE(answers->empty());               // delivery waits for the main thread
    h.drain();
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ(answers->front(), Answer(json("print(1)")));
}

TEST(CommandBridge, TheOpenAiKeyIsTakenOutOnTheMainThreadAndReachesTheGatewayAlone) {
    // Longer than the short-string buffer of the common standard libraries, so its characters live
    // in a heap block.
    json args = with(all_four, "apiKeyOrPort", "sk-long-enough-to-live-on-the-heap");
    auto key = take_secret_argument(args, "apiKeyOrPort", "ask_openai");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->view(), "sk-long-enough-to-live-on-the-heap");
    EXPECT_FALSE(args.contains("apiKeyOrPort"));  // the task carries the rest only

    Harness h;
    const auto refused = h.invoke("ask_openai", with(all_four, "apiKeyOrPort", 7));
    EXPECT_TRUE(h.workers.empty());  // decided before any task was queued
    ASSERT_EQ(refused->size(), 1u);
    h.invoke("ask_openai", with(all_four, "apiKeyOrPort", "sk-key"));
    h.drain();
    ASSERT_EQ(h.asked.size(), 1u);
    EXPECT_EQ(std::get<gateway::OpenAi>(h.asked[0].first.service).key, "sk-key");
}

TEST(CommandBridge, TheModelArgumentIsPassedOnOrLeftToTheDefault) {
    Harness h;
    h.invoke("ask_openai", with(all_four, "model", "gpt-4.1"));
    h.invoke("ask_ollama", all_four);
    h.drain();
    ASSERT_EQ(h.asked.size(), 2u);
    // Worker tasks run first in, first out, so index 0 is the ask_openai call and index 1 the
    // ask_ollama call.
    EXPECT_EQ(h.asked[0].first.model, std::optional<std::string>("gpt-4.1"));
    // An absent model arrives as nullopt, not as an empty string, which keeps "not given" apart
    // from a given value.
    EXPECT_EQ(h.asked[1].first.model, std::nullopt);
}

TEST(CommandBridge, ANamedAskPushesItsGrowingCodeOnTheMainThread) {
    Harness h;
    h.invoke("ask_ollama", with(all_four, "askId", "a1"));
    h.invoke("ask_ollama", all_four);
    h.drain();
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_FALSE(h.asked[1].first.progress);  // an unnamed ask cannot be followed
    // The byte 0xFF is not valid UTF-8, and the JSON library throws by default when it dumps such
    // text. The pushed event must carry U+FFFD in its place, since progress can be any bytes the
    // model has produced so far.
    h.asked[0].first.progress("x = \xFF");    // as if from the gateway's thread
    EXPECT_TRUE(h.pushed.empty());
    h.drain();
    EXPECT_EQ(h.pushed, std::vector<std::string>{"{\"askId\":\"a1\",\"code\":\"x = \uFFFD\"}"});
}

TEST(CommandBridge, AskCompatibleTakesTheServersAddressAndAnOptionalKey) {
    Harness h;
    const json server = {
        {"question", "q"}, {"csvData", "{}"}, {"messages", "[]"}, {"address", "http://h:8080/v1"}};
    h.invoke("ask_compatible", server);
    h.invoke("ask_compatible", with(server, "apiKey", "sk-local"));
    // A number is refused even though it could be read as a port. With two questions recorded
    // after the drain, this call is shown never to have reached the gateway.
    const auto refused = h.invoke("ask_compatible", with(server, "address", 8080));
    h.drain();
    ASSERT_EQ(h.asked.size(), 2u);
    const auto& keyless = std::get<gateway::Compatible>(h.asked[0].first.service);
    EXPECT_EQ(keyless.address, "http://h:8080/v1");
    // A missing apiKey is no failure; it reaches the gateway as an empty string.
    EXPECT_EQ(keyless.key, "");
    EXPECT_EQ(std::get<gateway::Compatible>(h.asked[1].first.service).key, "sk-local");
    EXPECT_EQ(
        refused->front(),
        failure(
            "invalid args `address` for command `ask_compatible`: invalid type: integer `8080`, expected a "
            "string"));
}

TEST(CommandBridge, CancelAskPullsTheAbortOfThatAskOnly) {
    Harness h;
    auto first = h.invoke("ask_ollama", with(all_four, "askId", "a1"));
    auto second = h.invoke("ask_ollama", with(all_four, "askId", "a2"));
    // An id still in flight cannot name a second ask.
    auto again = h.invoke("ask_openai", with(all_four, "askId", "a1"));
    h.drain();
    // Three asks went in and two came out: the repeated a1 was refused, although it names a
    // different command. Ids are therefore shared between the ask commands.
    ASSERT_EQ(h.asked.size(), 2u);
    EXPECT_EQ(again->front(),
              failure("invalid args `askId` for command `ask_openai`: the id of an ask still in flight"));

    // The null answer belongs to the cancel command alone. The cancelled ask stays open until its
    // own reply callback is called further down.
    auto cancelled = h.invoke("cancel_ask", {{"askId", "a1"}});
    ASSERT_EQ(cancelled->size(), 1u);  // answered at once, on the main thread
    EXPECT_EQ(cancelled->front(), Answer(json(nullptr)));
    EXPECT_TRUE(h.asked[0].first.abort->pulled());
    // Each ask has its own abort, so pulling the one for a1 must leave a2 running.
    EXPECT_FALSE(h.asked[1].first.abort->pulled());

    // The cancelled ask still answers once, with whatever the gateway says.
    h.asked[0].second(std::unexpected(std::string("the request was cancelled")));
    h.asked[1].second(std::string("code"));
    h.drain();
    EXPECT_EQ(first->front(), failure("the request was cancelled"));
    EXPECT_EQ(second->front(), Answer(json("code")));

    // Unknown and finished ids are no fault, and a finished id can be used again.
    for (const char* id : {"never-asked", "a1", "a2"}) {
        auto answers = h.invoke("cancel_ask", {{"askId", id}});
        EXPECT_EQ(answers->front(), Answer(json(nullptr))) << id;
    }
    h.invoke("ask_ollama", with(all_four, "askId", "a2"));
    h.drain();
    ASSERT_EQ(h.asked.size(), 3u);
    // The cancel for a2 above came after that ask had finished, so it must not carry over to a new
    // ask under the same id.
    EXPECT_FALSE(h.asked[2].first.abort->pulled());
}

TEST(CommandBridge, ListOllamaModelsAnswersWithTheNamesOrTheFailure) {
    Harness h;
    auto listed = h.invoke("list_ollama_models", {{"apiKeyOrPort", "http://127.0.0.1:11434"}});
    // The argument is only required to be a string here. A bare "11434" is passed on, and the
    // failure text then comes back from the listing callback unchanged.
    auto failed = h.invoke("list_ollama_models", {{"apiKeyOrPort", "11434"}});
    h.drain();
    ASSERT_EQ(h.listed.size(), 2u);
    EXPECT_EQ(h.listed[0].first, "http://127.0.0.1:11434");
    h.listed[0].second(std::vector<std::string>{"llama3:latest", "qwen2.5-coder:7b"});
    h.listed[1].second(std::unexpected(std::string("Failed to send request: builder error")));
    h.drain();
    // A braced list of two plain strings becomes a JSON array, not a key and value pair, so this
    // expects an array of two names.
    EXPECT_EQ(listed->front(), Answer(json({"llama3:latest", "qwen2.5-coder:7b"})));
    EXPECT_EQ(failed->front(), failure("Failed to send request: builder error"));
}

TEST(CommandBridge, ConcurrentCallsAreAnsweredInTheOrderTheyFinish) {
    Harness h;
    auto first = h.invoke("ask_ollama", with(all_four, "question", "first"));
    auto second = h.invoke("ask_openai", with(all_four, "question", "second"));
    h.drain();
    ASSERT_EQ(h.asked.size(), 2u);
    // Answers the later ask first. The first call must stay unanswered, which shows that each
    // reply belongs to its own call and not to the head of some queue.
    h.asked[1].second(std::unexpected(std::string("http error: 500")));
    h.drain();
    EXPECT_TRUE(first->empty());
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ(second->front(), failure("http error: 500"));
    h.asked[0].second(std::string("code for first"));
    h.drain();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front(), Answer(json("code for first")));
}

TEST(CommandBridge, CallsWithoutTheTokenOrFromAnotherPageAreRefused) {
    const std::string refused = "calls to the host are not allowed from this page";
    // In order: no token, a wrong token, the right token from an untrusted page, and a message
    // that is valid JSON but a string. All four get the same text, so the answer does not tell
    // which check failed.
    const std::pair<json, bool> cases[] = {
        {{{"command", "open_url"}, {"args", {{"url", "https://a.example"}}}}, true},
        {{{"token", "guess"}, {"command", "open_url"}, {"args", {{"url", "https://a.example"}}}}, true},
        {{{"token", "secret-token"}, {"command", "open_url"}, {"args", {{"url", "https://a.example"}}}},
         false},
        {"not an object", true},
    };
    for (const auto& [message, trusted] : cases) {
        Harness h;
        const auto answers = h.call(message, trusted);
        h.drain();
        ASSERT_EQ(answers->size(), 1u) << message;
        EXPECT_EQ(answers->front(), failure(refused)) << message;
        // The refused messages name a web address that would otherwise be acceptable, so an empty
        // list means the command never ran.
        EXPECT_TRUE(h.opened.empty());
    }
}

TEST(CommandBridge, OpenUrlHandsOnlyWebAddressesToTheOpener) {
    Harness h;
    const std::string url = "https://example.com/a b?x=1&y='2'";  // space: refused below
    // Holds characters that a shell would interpret, such as & and $(id). It must be accepted and
    // arrive at the opener unchanged, as the comparison with opened shows.
    const std::string good = "https://example.com/path?q=1&r=$(id)#frag";
    auto ok = h.invoke("open_url", {{"url", good}});
    ASSERT_EQ(ok->size(), 1u);  // answered synchronously, on the main thread
    EXPECT_EQ(ok->front(), Answer(json(nullptr)));
    EXPECT_EQ(h.opened, std::vector<std::string>{good});

    for (const std::string& bad : {std::string("file:///etc"), std::string(""), url}) {
        auto answers = h.invoke("open_url", {{"url", bad}});
        ASSERT_EQ(answers->size(), 1u);
        EXPECT_EQ(answers->front(), failure("Failed to open URL")) << bad;
    }
    // Still only the good address: the three refused ones never reached the opener.
    EXPECT_EQ(h.opened.size(), 1u);

    // Here the address is fine and the opener is called, but it reports no start. The page gets
    // the same text as for a refused address.
    h.opener_starts = false;
    auto not_started = h.invoke("open_url", {{"url", "http://example.com"}});
    EXPECT_EQ(not_started->front(), failure("Failed to open URL"));
}

TEST(WebAddress, OnlyAbsoluteHttpAndHttpsWithAHost) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com", true},
        {"http://127.0.0.1:3000/x", true},
        {"HTTPS://Example.com/", true},
        {"https://user@host.example", true},
        {"http://[::1]:8080/", true},
        {"file:///etc", false},
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"https://:443", false},
        {"example.com", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"https://exa mple.com", false},
        {"https://example.com\n", false},
        {"mailto:a@b.c", false},
    };
    for (const auto& [url, ok] : cases) EXPECT_EQ(is_web_address(url), ok) << url;
}

TEST(Reply, AnsweredExactlyOnceEvenWhenDropped) {
    // Lives outside the inner blocks because the callback may still write to it while a Reply is
    // being destroyed.
    std::vector<Answer> answers;
    {
        Reply reply([&](const Answer& a) { answers.push_back(a); });
        reply(json("first"));
        // Ignored without an error; the first answer stands.
        reply(json("second"));
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], Answer(json("first")));

    answers.clear();
    {
        // Never called, so leaving the block has to produce the answer. Without that, a page would
        // wait forever for a call whose task was dropped.
        Reply forgotten([&](const Answer& a) { answers.push_back(a); });
    }
    ASSERT_EQ(answers.size(), 1u);
    // False means the answer holds a failure; its text is left open here.
    EXPECT_FALSE(answers[0]);
}

}  // namespace
}  // namespace lumera::host
