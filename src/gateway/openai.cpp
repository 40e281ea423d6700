/*
 * Puts a question to a Chat Completions service and answers with the code found in its reply,
 * whether that arrives streamed or whole. ask validates and assembles everything on the caller's
 * thread and starts an Exchange, which then lives on through the callbacks it hands to the engine
 * and the timer. Its results pass from handle to interpret, which either replies or schedules
 * another attempt after a rate limit. The Dialect chosen in ask supplies the steps in which the
 * two kinds of service differ.
 */
#include "gateway/openai.h"

#include "common/wipe.h"
#include "gateway/answer.h"
#include "gateway/compatible_reply.h"
#include "gateway/compatible_request.h"
#include "gateway/conversation.h"
#include "gateway/key_check.h"
#include "gateway/openai_reply.h"
#include "gateway/openai_request.h"
#include "gateway/openai_stream.h"
#include "gateway/prompts.h"
#include "gateway/secret.h"
#include "gateway/silence.h"

#include <cstdlib>
#include <memory>

namespace lumera::gateway::openai {
namespace {

constexpr std::string_view default_base = "https://api.openai.com/v1";

// How a service that speaks the Chat Completions API is asked and read: OpenAI's own, with its
// forced function call, or a server of the user's, whose models give the code in any of the
// usual ways.
struct Dialect {
    Backend prompt;
    std::string_view key_name;
    std::string (*body)(const Conversation& list, const std::optional<std::string>& model);
    std::vector<std::string> (*headers)(std::string_view key);
    std::expected<Completion, std::string> (*decode)(std::string_view body);
    Answer (*read)(Completion completion, const Console& console);
};

const Dialect openai_dialect{
    .prompt = Backend::OpenAi,
    .key_name = openai::key_name,
    .body =
        [](const Conversation& list, const std::optional<std::string>& model) {
            // A question without a model gets default_model here; the compatible dialect passes
            // the absence on to its own request_body.
            return request_body(list, model.value_or(std::string(default_model)));
        },
    .headers = request_headers,
    .decode = decode_completion,
    .read = code_from_completion,
};

// Borrows the Ollama prompt because it asks for the code as JSON in the content, which fits a
// request that offers no function to call.
const Dialect compatible_dialect{
    .prompt = Backend::Ollama,
    .key_name = compatible::key_name,
    .body = compatible::request_body,
    .headers = compatible::request_headers,
    .decode = compatible::decode_completion,
    .read = compatible::code_from_completion,
};

// One command's exchange. It lives as long as an attempt or a wait refers to it; the key's
// buffer is wiped when it goes.
struct Exchange : std::enable_shared_from_this<Exchange> {
    Setup setup;
    // Points at one of the two constants above, so it stays valid however long the exchange waits.
    const Dialect* dialect = nullptr;
    std::string url;
    SecretText key;
    std::string body;
    Reply reply;
    // One backoff serves all attempts, so a retry does not start the sequence of waits afresh. It
    // is optional because it is built from the clock and random source in setup, which ask has to
    // move in first.
    std::optional<Backoff> backoff;
    std::shared_ptr<http::Abort> abort;
    Progress progress;

    void attempt() {
        // Each attempt reads its own stream: a rate-limited one leaves nothing behind.
        auto stream = std::make_shared<CompletionStream>();
        if (progress) stream->report_to(progress, setup.timer);
        // The url and body are copied and the headers built anew, since a later attempt needs them
        // again.
        http::Request request{.url = url,
                              .headers = dialect->headers(key.view()),
                              .body = body,
                              .abort = abort,
                              .sink = stream,
                              .silence_limit = setup.silence_limit};
        // The callback holds the exchange and the stream until the result is in. shared_from_this
        // needs a shared_ptr owner, so an Exchange must come from make_shared.
        setup.engine->post(std::move(request), [self = shared_from_this(), stream](http::Result result) {
            self->handle(std::move(result), *stream);
        });
    }

    void handle(http::Result result, CompletionStream& stream) {
        try {
            interpret(std::move(result), stream);
        } catch (...) {
            // An exception while the result is read becomes a failure text instead of unwinding
            // into the engine's I/O thread.
            reply(std::unexpected(common::escaped_failure()));
        }
    }

    void interpret(http::Result result, CompletionStream& stream) {
        if (!result) {
            switch (result.error().stage) {
                case http::Failure::Stage::Cancelled:
                    return reply(std::unexpected(result.error().description));
                case http::Failure::Stage::Silent:
                    return reply(std::unexpected(std::string(silence_failure)));
                default: break;
            }
            // A stream that refuses its bytes stops the exchange, which the engine reports as a
            // plain Body failure; the stream's own reason says more, so it goes first.
            if (const auto& refusal = stream.refusal()) return reply(std::unexpected(*refusal));
            return reply(std::unexpected("http error: " + result.error().description));
        }
        http::Response& response = *result;
        // A sink is offered only 2xx bodies, so a taken stream needs no status check. Its body
        // went to the sink, leaving nothing in response.body to decode.
        if (stream.taken()) {
            auto completion = stream.finish();
            if (!completion) return reply(std::unexpected(completion.error()));
            return reply(dialect->read(std::move(*completion), setup.console));
        }
        if (response.status >= 200 && response.status < 300) {
            auto completion = dialect->decode(response.body);
            std::string().swap(response.body);  // what is needed has been taken out: free the reply
            if (!completion) return fail_to_deserialize(completion.error());
            return reply(dialect->read(std::move(*completion), setup.console));
        }
        // What is left is a status outside 2xx, whose body should describe the error; one that
        // cannot be decoded is reported as such, even for a 429.
        auto error = decode_api_error(response.body);
        if (!error) return fail_to_deserialize(error.error());
        // A 429 is tried again unless its type is "insufficient_quota", which waiting would not
        // cure. When the backoff gives no further wait, control falls through and the service's
        // error text becomes the answer.
        if (response.status == 429 && error->type != "insufficient_quota") {
            if (auto wait = backoff->next()) {
                setup.timer(*wait, [self = shared_from_this()] { self->attempt(); });
                return;
            }
        }
        reply(std::unexpected(api_error_text(*error)));
    }

    void fail_to_deserialize(const std::string& description) {
        reply(std::unexpected(deserialize_failure(description)));
    }
};

}  // namespace

std::string base_url_from_environment() {
    const char* base = std::getenv("OPENAI_BASE_URL");
    return std::string(base && *base ? std::string_view(base) : default_base);
}

std::string chat_address(std::string_view base_url) { return std::string(base_url) + "/chat/completions"; }

Setup Setup::standard() {
    http::Engine& engine = http::Engine::shared();
    // The timer refers to the engine without owning it, so the engine must outlive every copy of
    // this setup.
    return Setup{
        .base_url = base_url_from_environment(),
        .engine = &engine,
        .console = standard_output(),
        .clock = system_clock(),
        .random = system_random(),
        .timer = [&engine](std::chrono::nanoseconds wait,
                           std::function<void()> action) { engine.after(wait, std::move(action)); },
        .silence_limit = gateway::silence_limit(),
    };
}

void ask(Question question, Reply reply, Setup setup) {
    auto* server = std::get_if<Compatible>(&question.service);
    // std::get throws for an Ollama service, so the caller must route those elsewhere.
    std::string& held = server ? server->key : std::get<OpenAi>(question.service).key;
    SecretText key(held);
    // Wiped before the first early return, so no refusal below leaves the key in the question.
    common::wipe(held);
    const Dialect& dialect = server ? compatible_dialect : openai_dialect;
    auto problem = key_problem(key.view(), dialect.key_name);
    if (!problem && server) problem = compatible::address_problem(server->address);
    // Refusals go through the engine because reply must not run on the caller's thread. They need
    // setup.engine, so setup is moved only after the last of them.
    if (problem) return answer_on_io_thread(*setup.engine, std::move(reply), std::unexpected(*problem));
    auto conversation = decode_strict(question.messages);
    if (!conversation) {
        return answer_on_io_thread(*setup.engine, std::move(reply), std::unexpected(conversation.error()));
    }
    const Conversation list = assemble(system_prompt(dialect.prompt, question.csvData),
                                       std::move(*conversation), std::move(question.question));

    auto exchange = std::make_shared<Exchange>();
    // Reads setup.base_url, so it has to come before the move on the next line.
    exchange->url = chat_address(server ? server->address : setup.base_url);
    exchange->setup = std::move(setup);
    exchange->dialect = &dialect;
    exchange->key = std::move(key);
    exchange->body = dialect.body(list, question.model);
    exchange->abort = std::move(question.abort);
    exchange->progress = std::move(question.progress);
    exchange->reply = std::move(reply);
    exchange->backoff.emplace(exchange->setup.clock, exchange->setup.random);
    exchange->attempt();
}

}  // namespace lumera::gateway::openai
