/*
 * Carries one chat question to an Ollama server and turns the outcome into code or a failure text.
 * ask decodes the past messages, assembles the conversation and posts it with a ChatStream as the
 * body sink. When the exchange ends, interpret takes the reply from that stream or, if the stream
 * did not take the body, from the buffered response. The request and the callback share the
 * stream, so it is still there to be read at the end.
 */
#include "gateway/ollama.h"

#include "gateway/answer.h"
#include "gateway/conversation.h"
#include "gateway/ollama_reply.h"
#include "gateway/ollama_stream.h"
#include "gateway/prompts.h"
#include "gateway/silence.h"

#include <nlohmann/json.hpp>

namespace lumera::gateway::ollama {
namespace {

constexpr std::string_view default_model = "llama3";

std::string request_body(const Conversation& list, std::string_view model) {
    using nlohmann::ordered_json;
    ordered_json messages = ordered_json::array();
    for (const ChatMessage& message : list) {
        messages.push_back({{"role", message.role}, {"content", message.content}});
    }
    ordered_json body = {{"model", std::string(model)},
                         {"messages", std::move(messages)},
                         {"stream", true},
                         {"format", "json"}};
    // The replace handler puts U+FFFD in place of invalid UTF-8; the default one would throw out
    // of ask.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Answer interpret(http::Result result, ChatStream& stream, const Console& console) {
    if (!result) {
        // A cancelled or silent exchange keeps its own text even if the stream has also refused a
        // line, so these stages are settled first.
        switch (result.error().stage) {
            case http::Failure::Stage::Cancelled: return std::unexpected(result.error().description);
            case http::Failure::Stage::Silent: return std::unexpected(std::string(silence_failure));
            default: break;
        }
        // A refusal by the stream names what was wrong with the line, so it is preferred to the
        // transport's description.
        if (const auto& refusal = stream.refusal()) return std::unexpected(*refusal);
        const bool sent = result.error().stage == http::Failure::Stage::Body;
        return std::unexpected((sent ? "Failed to parse response: " : "Failed to send request: ") +
                               result.error().description);
    }
    // The status is not consulted: an error reply is simply not an acceptable chat reply.
    auto response = stream.taken() ? stream.finish() : decode_response(result->body);
    std::string().swap(result->body);  // what is needed has been taken out: free the reply
    // A streamed failure already carries the body_failure wording; only the decoder's bare
    // description needs it added.
    if (!response) return std::unexpected(stream.taken() ? response.error() : body_failure(response.error()));
    console("Response: ", pretty_json(*response));
    // pretty_json lends the content out and puts it back, so it is whole again by this line.
    return code_from_content(response->message.content);
}

}  // namespace

std::string chat_address(std::string_view base) { return std::string(base) + "/api/chat"; }

Setup Setup::standard() {
    return Setup{.engine = &http::Engine::shared(),
                 .console = standard_output(),
                 .silence_limit = gateway::silence_limit()};
}

void ask(Question question, Reply reply, Setup setup) {
    auto conversation = decode_lenient(question.messages);
    if (!conversation) {
        return answer_on_io_thread(*setup.engine, std::move(reply),
                                   std::unexpected("Failed to parse messages: " + conversation.error()));
    }
    setup.console("The list of messages: ", pretty_json(*conversation));
    const Conversation list = assemble(system_prompt(Backend::Ollama, question.csvData),
                                       std::move(*conversation), std::move(question.question));
    auto stream = std::make_shared<ChatStream>();
    if (question.progress) {
        // The action captures the engine pointer and not the whole setup, whose console is moved
        // away further down.
        stream->report_to(
            std::move(question.progress),
            [engine = setup.engine](std::chrono::nanoseconds wait, std::function<void()> action) {
                engine->after(wait, std::move(action));
            });
    }
    http::Request request{.url = chat_address(std::get<gateway::Ollama>(question.service).address),
                          .headers = {"content-type: application/json", "accept: */*"},
                          .body = request_body(list, question.model.value_or(std::string(default_model))),
                          .abort = std::move(question.abort),
                          .sink = stream,
                          .silence_limit = setup.silence_limit};
    setup.engine->post(std::move(request), [reply = std::move(reply), console = std::move(setup.console),
                                            stream](http::Result result) {
        reply(contained_answer([&] { return interpret(std::move(result), *stream, console); }));
    });
}

}  // namespace lumera::gateway::ollama
