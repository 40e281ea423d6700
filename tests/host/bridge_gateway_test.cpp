// Model replies with bytes that are not valid UTF-8, through the real bridge, the real gateway
// and the real answer encoder, against the fake model server.

#include "gateway/ollama.h"
#include "gateway/openai.h"
#include "host/command_bridge.h"

#include "../gateway/fake_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace lumera::host {
namespace {

using gateway::testing::FakeServer;
using gateway::testing::Step;
using nlohmann::json;

// The main thread is a queue this test drains; workers run their task at once.
class MainQueue {
public:
    // Takes the lock, so a task may be posted from a thread other than the one that drains the
    // queue.
    void post(Task task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        ready_.notify_one();
    }
    // Runs queued tasks until `done` holds (at most 30 s).
    void run_until(const std::function<bool()>& done) {
        // One deadline covers the whole wait; it does not start again with each task.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested between tasks and without the lock, so whatever it reads should
        // be changed by tasks that run here, on the draining thread.
        while (!done()) {
            std::unique_lock lock(mutex_);
            // Gives false only if the deadline has passed and the queue is still empty. Throwing
            // then makes the test fail instead of hanging.
            if (!ready_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) {
                throw std::runtime_error("no answer came");
            }
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            // The task runs without the lock, because it may post another task, and locking this
            // mutex twice on one thread would deadlock.
            lock.unlock();
            task();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
};

struct Wire {
    json message;  // what the page would receive, parsed strictly
};

// Joins a bridge to the real gateway. Worker tasks run at once on the calling thread, while tasks
// for the main thread wait in the queue until call() drains it. The queue is declared before the
// bridge, so it is built first and destroyed last, and the bridge's callback can rely on it. That
// callback holds a pointer to this object, so a harness has to stay where it was made.
class Harness {
public:
    explicit Harness(const std::string& openai_base)
        : bridge_("t",
                  {
                      .on_worker = [](Task task) { task(); },
                      .on_main = [this](Task task) { main_.post(std::move(task)); },
                      .start_url_opener = [](const std::string&) { return false; },
                      .ask =
                          [openai_base](gateway::Question q, gateway::Reply r) {
                              const auto quiet = [](std::string_view, std::optional<std::string_view>) {};
                              // The Ollama setup keeps its standard address, because the question
                              // brings the server's address along in apiKeyOrPort. For OpenAI that
                              // argument is a key, so the fake server has to be put in as the base
                              // URL below.
                              if (std::holds_alternative<gateway::Ollama>(q.service)) {
                                  auto setup = gateway::ollama::Setup::standard();
                                  setup.console = quiet;
                                  return gateway::ollama::ask(std::move(q), std::move(r), std::move(setup));
                              }
                              auto setup = gateway::openai::Setup::standard();
                              setup.base_url = openai_base;
                              setup.console = quiet;
                              gateway::openai::ask(std::move(q), std::move(r), std::move(setup));
                          },
                  }) {}

    // The page's view of one call: the encoded answer, which must parse as strict JSON.
    json call(const std::string& command, const json& args) {
        // Empty until the reply has run, which is how the loop below knows that the answer is
        // there. The reply writes to this local variable, so the call has to wait for it.
        std::optional<std::string> wire;
        // The token has to be the one the bridge was built with in the constructor.
        const json message = {{"token", "t"}, {"command", command}, {"args", args}};
        bridge_.handle(message.dump(), true, Reply([&wire](const Answer& a) { wire = encode_answer(a); }));
        main_.run_until([&] { return wire.has_value(); });
        return json::parse(*wire);  // throws on invalid UTF-8
    }

private:
    MainQueue main_;
    CommandBridge bridge_;
};

// The content is pasted in as finished JSON, quotes included, so a case can choose between raw
// bytes and escapes.
std::string ollama_reply(const std::string& content_json) {
    return R"({"model":"m","created_at":"t","message":{"role":"assistant","content":)" + content_json +
           R"(},"done":true})";
}

// The arguments are themselves JSON text inside a JSON string, so the caller passes them already
// escaped and quoted.
std::string openai_reply(const std::string& arguments_json) {
    return R"({"id":"c","object":"chat.completion","created":1,"model":"gpt-4o","choices":[{"index":0,)"
           R"("message":{"role":"assistant","function_call":{"name":"get_python_code","arguments":)" +
           arguments_json + "}}}]}";
}

// One reply of the fake server and the answer the page should get for it. The flag picks the
// command to call and what goes into apiKeyOrPort.
struct BodyCase {
    std::string name;
    bool openai;
    Step step;
    json expected;  // {"ok": code} or {"err": text}
};

TEST(BridgeWithGateway, RepliesThatAreNotValidUtf8AnswerTheCallWithValidText) {
    const std::string bom = "\xEF\xBB\xBF";
    // The parser gives up on the first byte of a character it cannot use and quotes what it has
    // read. For "¡", which is C2 A1, that is the single byte C2, half a character, and it has to
    // reach the page as one U+FFFD.
    const std::string bad_literal = "syntax error while parsing value - invalid literal; last read: ";
    const BodyCase cases[] = {
        {"non-ASCII first character",
         false,
         {.body = "\u00a1Hola! \u00bfQu\u00e9 tal?"},
         {{"err",
           "Failed to parse response: error decoding response body: parse error at line 1, column 1: " +
               bad_literal + "'\uFFFD'"}}},
        {"lone 0xFF",
         false,
         {.status = 500, .body = "\xFF"},
         {{"err",
           "Failed to parse response: error decoding response body: parse error at line 1, column 1: " +
               bad_literal + "'\uFFFD'"}}},
        {"truncated multi-byte sequence",
         false,
         {.body = "{\"model\":\"m\xE2\x82"},
         {{"err",
           "Failed to parse response: error decoding response body: parse error at line 1, column 14: "
           "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
           "'\"m\uFFFD'"}}},
        {"invalid UTF-8 inside a string value",
         false,
         {.body = "{\"model\":\"a\xFF"
                  "b\"}"},
         {{"err",
           "Failed to parse response: error decoding response body: parse error at line 1, column 12: "
           "syntax error while parsing value - invalid string: ill-formed UTF-8 byte; last read: "
           "'\"a\uFFFD'"}}},
        {"byte-order mark before valid JSON",
         false,
         {.body = bom + ollama_reply(R"("{\"code\": \"print(1)\"}")")},
         {{"ok", "print(1)"}}},
        {"model content starting with a non-ASCII character",
         false,
         {.body = ollama_reply("\"\u00a1Hola!\"")},
         {{"err", "Failed to parse JSON: parse error at line 1, column 1: " + bad_literal + "'\uFFFD'"}}},
        {"function-call arguments starting with a curly quote",
         true,
         {.body = openai_reply(R"("\u201ccode\u201d: \"x\"")")},
         {{"err", "Failed to parse function call arguments: parse error at line 1, column 1: " + bad_literal +
                      "'\uFFFD'"}}},
        {"error status with a non-ASCII body",
         true,
         {.status = 502, .body = "\u00a1Hola!"},
         {{"err", "failed to deserialize api response: parse error at line 1, column 1: " + bad_literal +
                      "'\uFFFD'"}}},
        {"code with a byte-order mark in the arguments",
         true,
         {.body = openai_reply(R"("\ufeff{\"code\": \"print(2)\"}")")},
         {{"ok", "print(2)"}}},
    };
    for (const BodyCase& c : cases) {
        // A new server and bridge for each case, so that an answer can only come from that case's
        // own reply.
        FakeServer server({c.step});
        Harness harness(server.base());
        const json args = {{"question", "q"},
                           {"csvData", "{}"},
                           {"messages", "[]"},
                           {"apiKeyOrPort", c.openai ? "sk" : server.base()}};
        json answer;
        // The call throws if the encoded answer is not strict JSON or if no answer comes in time;
        // either one fails the case by name.
        ASSERT_NO_THROW(answer = harness.call(c.openai ? "ask_openai" : "ask_ollama", args)) << c.name;
        EXPECT_EQ(answer, c.expected) << c.name;
    }
}

// An exception from the gateway, from the URL opener or from the delivery itself has to come back
// as an "err" answer to the call that caused it, so that the page is not left waiting.
TEST(BridgeWithGateway, FailuresThatEscapeAnswerTheirOneCall) {
    MainQueue main;
    CommandBridge bridge("t", {
                                  .on_worker = [](Task task) { task(); },
                                  .on_main = [&main](Task task) { main.post(std::move(task)); },
                                  .start_url_opener = [](const std::string&) -> bool {
                                      // The stray byte checks that the text of an exception is
                                      // repaired as well, not just model output.
                                      throw std::runtime_error("opener \xFF broke");
                                  },
                                  .ask =
                                      [](gateway::Question question, gateway::Reply reply) {
                                          // Throws without having used the reply, so the answer
                                          // has to come from the bridge.
                                          if (std::holds_alternative<gateway::OpenAi>(question.service)) {
                                              throw std::runtime_error("gateway broke");
                                          }
                                          reply(std::string("ok"));
                                      },
                              });
    // The flag is set before the delivery runs, so the wait ends even if the delivery throws. A
    // second delivery must have happened by the time the current task returns, because this call
    // runs nothing that is posted later.
    const auto call = [&](const std::string& command, const json& args, const Reply::Deliver& deliver) {
        bool answered = false;
        const json message = {{"token", "t"}, {"command", command}, {"args", args}};
        bridge.handle(message.dump(), true, Reply([&](const Answer& a) {
                          answered = true;
                          deliver(a);
                      }));
        main.run_until([&] { return answered; });
    };
    const json four = {{"apiKeyOrPort", "k"}, {"question", "q"}, {"csvData", "{}"}, {"messages", "[]"}};

    std::vector<std::string> wires;
    const auto record = [&](const Answer& a) { wires.push_back(encode_answer(a)); };
    call("ask_openai", four, record);                            // thrown on a worker
    call("open_url", {{"url", "https://example.com"}}, record);  // thrown on the main thread
    // The order is certain, since each call waits for its answer before the next one starts.
    EXPECT_EQ(wires, (std::vector<std::string>{R"({"err":"unexpected failure: gateway broke"})",
                                               "{\"err\":\"unexpected failure: opener \uFFFD broke\"}"}));

    // A delivery that throws gets one more try, with the failure in place of the answer.
    std::vector<Answer> delivered;
    call("ask_ollama", four, [&](const Answer& a) {
        delivered.push_back(a);
        // Throws for the successful answer only, so the failure sent in its place gets through.
        // The answer is stored before the throw, which is why both attempts can be counted.
        if (a) throw std::runtime_error("page went away");
    });
    // Exactly two: the "ok" that could not be delivered, then the failure, and no third attempt.
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[1], Answer(std::unexpected(std::string("unexpected failure: page went away"))));
}

TEST(BridgeWithGateway, TheEncoderRepairsWhatIsNotUtf8) {
    // FF can never be part of UTF-8 and C3 lacks its second byte. They are separate faults, so
    // they give two replacement characters.
    EXPECT_EQ(encode_answer(std::unexpected(std::string("bad \xFF\xC3"))), "{\"err\":\"bad \uFFFD\uFFFD\"}");
    // E2 82 is the beginning of one three-byte character, so both bytes together become a single
    // replacement character. Successful answers are repaired just like errors.
    EXPECT_EQ(encode_answer(json(std::string("\xE2\x82"))), "{\"ok\":\"\uFFFD\"}");
}

}  // namespace
}  // namespace lumera::host
