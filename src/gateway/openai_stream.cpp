/*
 * Turns the server-sent events of a chat completion into one Completion. Bytes given to take pass
 * through the event splitter to event, which adds each delta's text to the name, arguments and
 * content members and notes a failure or the end mark. While that text grows, the pacer decodes it
 * for display. wants comes first, and finish comes last and only once, since it moves the
 * collected strings out.
 */
#include "gateway/openai_stream.h"

#include "gateway/json_reader.h"
#include "gateway/partial_code.h"

namespace lumera::gateway::openai {
namespace {

using json::Node;

// The shapes run from the innermost outwards, because each one holds the addresses of those nested
// in it.
const json::Shape call_shape{.members = {{"name", &json::kind_only}, {"arguments", &json::kind_only}}};
const json::Shape tool_call_shape{.members = {{"index", &json::kind_only}, {"function", &call_shape}}};
const json::Shape tool_calls_shape{.members = {}, .items = &tool_call_shape};
const json::Shape delta_shape{.members = {{"content", &json::kind_only},
                                          {"function_call", &call_shape},
                                          {"tool_calls", &tool_calls_shape}}};
const json::Shape choice_shape{
    .members = {{"index", &json::kind_only}, {"delta", &delta_shape}, {"finish_reason", &json::kind_only}}};
const json::Shape choices_shape{.members = {}, .items = &choice_shape};
const json::Shape error_shape{.members = {{"message", &json::kind_only}, {"type", &json::kind_only}}};
const json::Shape chunk_shape{.members = {{"choices", &choices_shape}, {"error", &error_shape}}};

using json::member;

// An item without an index counts as the first. Zero is tested under both integer kinds, as a node
// keeps its number in the field of its kind.
bool is_first(Node& item) {
    const Node* index = member(item, "index");
    return !index || (index->kind == Node::Kind::Unsigned && index->unsigned_integer == 0) ||
           (index->kind == Node::Kind::Integer && index->integer == 0);
}

// The first choice's call in this delta: the legacy function call or the first tool call.
Node* call_of(Node& delta) {
    // A function_call that is null or otherwise not an object does not count, and the search goes
    // on to tool_calls.
    if (Node* call = member(delta, "function_call"); call && call->kind == Node::Kind::Object) return call;
    Node* tools = member(delta, "tool_calls");
    if (!tools || tools->kind != Node::Kind::Array) return nullptr;
    for (Node& tool : tools->items) {
        if (is_first(tool)) return member(tool, "function");
    }
    return nullptr;
}

}  // namespace

void CompletionStream::report_to(Progress progress, Timer timer) {
    // The source lambda holds a bare this, so the stream must stay where it is from here on. The
    // choice between arguments and content is made at each send, so the display moves to the call
    // once one has begun.
    pacer_ = std::make_shared<Pacer>(
        std::move(progress),
        [this] { return has_call_ ? code_so_far(arguments_) : code_so_far_in_text(content_); },
        std::move(timer));
}

bool CompletionStream::wants(std::string_view content_type) {
    taken_ = http::has_media_type(content_type, "text/event-stream");
    return taken_;
}

bool CompletionStream::take(std::string_view bytes) {
    return events_.feed(bytes, [this](std::string_view data) { return event(data); });
}

bool CompletionStream::event(std::string_view data) {
    // The end mark is not JSON, so it has to be caught before the reader sees it.
    if (data == "[DONE]") {
        complete_ = true;
        return true;
    }
    const json::Source source(data);
    auto chunk = source.read(chunk_shape);
    if (!chunk) {
        failure_ = deserialize_failure(chunk.error());
        return false;
    }
    // An error object inside the stream ends it. Without a type the text starts with None, and
    // without a message that part is empty.
    if (Node* error = member(*chunk, "error"); error && error->kind == Node::Kind::Object) {
        const std::string* message = json::string_member(*error, "message");
        const std::string* type = json::string_member(*error, "type");
        failure_ = api_error_text(ApiError{.type = type ? std::optional(*type) : std::nullopt,
                                           .message = message ? *message : std::string()});
        return false;
    }
    Node* choices = member(*chunk, "choices");
    // A chunk without a choices array is passed over and the stream goes on.
    if (!choices || choices->kind != Node::Kind::Array) return true;
    for (Node& choice : choices->items) {
        if (!is_first(choice)) continue;
        has_choices_ = true;
        // Only a string counts as a finish reason; a null one leaves the reply open.
        if (const Node* reason = member(choice, "finish_reason");
            reason && reason->kind == Node::Kind::String) {
            complete_ = true;
        }
        Node* delta = member(choice, "delta");
        if (const std::string* content = delta ? json::string_member(*delta, "content") : nullptr;
            content && !content->empty()) {
            content_ += *content;
            if (pacer_) pacer_->changed();
        }
        Node* call = delta ? call_of(*delta) : nullptr;
        if (!call) continue;
        // Set even when the call has no arguments yet, so a call that brings only its name is
        // still reported by finish.
        has_call_ = true;
        if (const std::string* name = json::string_member(*call, "name")) name_ += *name;
        if (const std::string* arguments = json::string_member(*call, "arguments");
            arguments && !arguments->empty()) {
            // Pieces may break anywhere: {"co and then de":"x"} join to {"code":"x"}, so nothing
            // is parsed until the pacer or the caller reads the whole.
            arguments_ += *arguments;
            if (pacer_) pacer_->changed();
        }
    }
    return true;
}

std::expected<Completion, std::string> CompletionStream::finish() {
    // Closed first, so that events still held by the splitter add to the text without another
    // send.
    if (pacer_) pacer_->close();
    // Skipped after a failure, which keeps the first reason. A failure in these last events is
    // caught by the next check.
    if (!failure_) events_.finish([this](std::string_view data) { return event(data); });
    if (failure_) return std::unexpected(std::move(*failure_));
    // Without this check, a connection cut half-way would hand over truncated code as a full
    // answer.
    if (!complete_)
        return std::unexpected(deserialize_failure("the reply stream ended before the reply was complete"));
    Completion completion{
        .has_choices = has_choices_, .first_call = std::nullopt, .content = std::move(content_)};
    if (has_call_) completion.first_call = FunctionCall{std::move(name_), std::move(arguments_)};
    return completion;
}

}  // namespace lumera::gateway::openai
