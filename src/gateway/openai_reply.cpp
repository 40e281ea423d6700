/*
 * Reads a Chat Completions reply or an API error body, reporting the first fault as text, and gets
 * the code out of the function call. decode_completion passes the choices through decode_choice
 * and decode_message as they are read and keeps the first one's call; code_from_completion then
 * reads that call's arguments as JSON of their own. Checker holds the tests for presence and kind,
 * giving a fault text or, when the member is acceptable, nullopt. It refers to the Source it was
 * made with, so that must outlive it.
 */
#include "gateway/openai_reply.h"

#include "common/literal.h"
#include "gateway/json_reader.h"

#include <algorithm>
#include <array>

namespace lumera::gateway::openai {
namespace {

using json::Node;
using Fault = std::unexpected<std::string>;

// Checks that a member is present (or, when optional, absent or null) and of the right kind.
class Checker {
public:
    explicit Checker(const json::Source& source) : source_(source) {}

    // An absent key is reported against the object, a wrong kind against the value. Null gets no
    // exemption here: it fails as a wrong kind.
    std::optional<std::string> required(const json::Fields& fields, const Node& object, std::string_view key,
                                        Node::Kind kind, std::string_view expected) const {
        const Node* value = fields.find(key);
        if (!value) return source_.missing_field(object, key);
        return of_kind(*value, kind, expected);
    }

    // Gives nullopt for absent and null alike, so a caller that goes on to read the value must
    // test it again, as decode_api_error does for "type".
    std::optional<std::string> optional(const json::Fields& fields, std::string_view key, Node::Kind kind,
                                        std::string_view expected) const {
        const Node* value = fields.find(key);
        if (!value || value->kind == Node::Kind::Null) return std::nullopt;
        return of_kind(*value, kind, expected);
    }

    std::optional<std::string> integer(const json::Fields& fields, const Node& object,
                                       std::string_view key) const {
        const Node* value = fields.find(key);
        if (!value) return source_.missing_field(object, key);
        if (value->kind == Node::Kind::Integer || value->kind == Node::Kind::Unsigned) {
            return std::nullopt;
        }
        return source_.invalid_type(*value, "an integer");
    }

    template <std::size_t N>
    std::optional<std::string> variant(const Node& value,
                                       const std::array<std::string_view, N>& allowed) const {
        if (value.kind != Node::Kind::String) return source_.invalid_type(value, "a string");
        if (std::ranges::find(allowed, value.text) != allowed.end()) return std::nullopt;
        return source_.unknown_variant(value, allowed);
    }

private:
    std::optional<std::string> of_kind(const Node& value, Node::Kind kind, std::string_view expected) const {
        if (value.kind == kind) return std::nullopt;
        return source_.invalid_type(value, expected);
    }

    const json::Source& source_;
};

// This list and the next are closed: a choice with another finish reason or role fails the whole
// reply, not just that choice.
constexpr std::array<std::string_view, 5> finish_reasons = {"stop", "length", "tool_calls", "content_filter",
                                                            "function_call"};
constexpr std::array<std::string_view, 5> message_roles = {"system", "user", "assistant", "tool", "function"};

const json::Shape function_call_shape{
    .members = {{"name", &json::kind_only}, {"arguments", &json::kind_only}}};
const json::Shape message_shape{.members = {{"role", &json::kind_only},
                                            {"content", &json::kind_only},
                                            {"function_call", &function_call_shape}}};
const json::Shape choice_shape{.members = {{"index", &json::kind_only},
                                           {"message", &message_shape},
                                           {"finish_reason", &json::kind_only}}};
const json::Shape choices_shape{.members = {}, .items = &choice_shape, .streamed = true};
const json::Shape completion_shape{.members = {{"id", &json::kind_only},
                                               {"choices", &choices_shape},
                                               {"created", &json::kind_only},
                                               {"model", &json::kind_only},
                                               {"system_fingerprint", &json::kind_only},
                                               {"object", &json::kind_only},
                                               {"usage", &json::kind_only}}};
const json::Shape error_object_shape{.members = {{"message", &json::kind_only},
                                                 {"type", &json::kind_only},
                                                 {"param", &json::kind_only},
                                                 {"code", &json::kind_only}}};
const json::Shape api_error_shape{.members = {{"error", &error_object_shape}}};
// The function's arguments, written by the model: only their "code" matters.
const json::Shape arguments_shape{.members = {{"code", &json::kind_only}}};

std::expected<std::optional<FunctionCall>, std::string> decode_message(const json::Source& source,
                                                                       Node& message) {
    const Checker check(source);
    auto fields = json::Fields::of(source, message, {"role", "content", "function_call"});
    if (!fields) return Fault(fields.error());
    const Node* role = fields->find("role");
    if (!role) return Fault(source.missing_field(message, "role"));
    if (auto fault = check.variant(*role, message_roles)) return Fault(*fault);
    if (auto fault = check.optional(*fields, "content", Node::Kind::String, "a string")) {
        return Fault(*fault);
    }
    Node* call = fields->find("function_call");
    // A message without a call is a success with an empty optional; code_from_completion turns it
    // into a failure only if it belongs to the first choice.
    if (!call || call->kind == Node::Kind::Null) return std::optional<FunctionCall>{};
    auto call_fields = json::Fields::of(source, *call, {"name", "arguments"});
    if (!call_fields) return Fault(call_fields.error());
    for (std::string_view key : {"name", "arguments"}) {
        if (auto fault = check.required(*call_fields, *call, key, Node::Kind::String, "a string")) {
            return Fault(*fault);
        }
    }
    // The loop above has shown both keys to be present and strings, so find cannot give null here.
    return FunctionCall{std::move(call_fields->find("name")->text),
                        std::move(call_fields->find("arguments")->text)};
}

// Checks index, then finish_reason, then message, and stops at the first fault: a choice that
// lacks both index and message is faulted for index.
std::expected<std::optional<FunctionCall>, std::string> decode_choice(const json::Source& source,
                                                                      Node& choice) {
    const Checker check(source);
    auto fields = json::Fields::of(source, choice, {"index", "message", "finish_reason"});
    if (!fields) return Fault(fields.error());
    if (auto fault = check.integer(*fields, choice, "index")) return Fault(*fault);
    if (const Node* reason = fields->find("finish_reason"); reason && reason->kind != Node::Kind::Null) {
        if (auto fault = check.variant(*reason, finish_reasons)) return Fault(*fault);
    }
    Node* message = fields->find("message");
    if (!message) return Fault(source.missing_field(choice, "message"));
    return decode_message(source, *message);
}

// Removes the C0 and C1 control characters (general category Cc) from UTF-8 text, in place:
// the text can be megabytes.
void remove_controls(std::string& text) {
    // kept never passes i, so writing in place cannot overwrite a byte still to be read. "a\nb"
    // leaves 'a' at 0, skips the break, writes 'b' at 1 and ends with size 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        text[kept++] = text[i];
    }
    text.resize(kept);
}

}  // namespace

std::expected<Completion, std::string> decode_completion(std::string_view body) {
    const json::Source source(body);
    Completion completion;
    std::optional<std::string> choice_fault;
    // Choices are decoded as they are read and only the first one's call is kept; a fault
    // among them is reported after the checks that come before them.
    auto root = source.read(completion_shape, [&](Node& choice) {
        // Once a choice has failed the later ones are skipped, so the earliest faulty choice is
        // the one reported.
        if (choice_fault) return;
        auto call = decode_choice(source, choice);
        if (!call) {
            choice_fault = std::move(call.error());
            return;
        }
        // has_choices also serves as the mark that the first choice has been seen, so it must be
        // set after this test; the other way round no call would be stored. Later choices are
        // decoded only for their faults.
        if (!completion.has_choices) completion.first_call = std::move(*call);
        completion.has_choices = true;
    });
    if (!root) return Fault(root.error());
    const Checker check(source);
    auto fields = json::Fields::of(
        source, *root, {"id", "choices", "created", "model", "system_fingerprint", "object", "usage"});
    if (!fields) return Fault(fields.error());
    // The order of the checks decides which fault is reported: id, model, object, created,
    // choices, system_fingerprint, usage, then the faults inside the choices. A reply with no id
    // and a bad first choice is faulted for the id.
    for (std::string_view key : {"id", "model", "object"}) {
        if (auto fault = check.required(*fields, *root, key, Node::Kind::String, "a string")) {
            return Fault(*fault);
        }
    }
    if (auto fault = check.integer(*fields, *root, "created")) return Fault(*fault);
    if (auto fault = check.required(*fields, *root, "choices", Node::Kind::Array, "a sequence")) {
        return Fault(*fault);
    }
    if (auto fault = check.optional(*fields, "system_fingerprint", Node::Kind::String, "a string")) {
        return Fault(*fault);
    }
    if (auto fault = check.optional(*fields, "usage", Node::Kind::Object, "a map")) {
        return Fault(*fault);
    }
    if (choice_fault) return Fault(std::move(*choice_fault));
    return completion;
}

std::expected<ApiError, std::string> decode_api_error(std::string_view body) {
    // A fault from here makes interpret answer at once with a deserializing failure, without a
    // retry even when the status is 429.
    const json::Source source(body);
    auto root = source.read(api_error_shape);
    if (!root) return Fault(root.error());
    auto outer = json::Fields::of(source, *root, {"error"});
    if (!outer) return Fault(outer.error());
    Node* error = outer->find("error");
    if (!error) return Fault(source.missing_field(*root, "error"));
    auto fields = json::Fields::of(source, *error, {"message", "type", "param", "code"});
    if (!fields) return Fault(fields.error());
    const Checker check(source);
    if (auto fault = check.required(*fields, *error, "message", Node::Kind::String, "a string")) {
        return Fault(*fault);
    }
    if (auto fault = check.optional(*fields, "type", Node::Kind::String, "a string")) {
        return Fault(*fault);
    }
    ApiError decoded{.type = std::nullopt, .message = std::move(fields->find("message")->text)};
    // Null passed the optional check above, so the kind is tested again; type stays nullopt for
    // null as for an absent key.
    if (const Node* type = fields->find("type"); type && type->kind == Node::Kind::String) {
        decoded.type = type->text;
    }
    return decoded;
}

std::string deserialize_failure(std::string_view description) {
    return "failed to deserialize api response: " + std::string(description);
}

std::string api_error_text(const ApiError& error) {
    // With no type, the message "busy" reads "None: busy". A type is wrapped in Some( ) after
    // going through quote_literal, while the message goes in as it is.
    const std::string type = error.type ? "Some(" + common::quote_literal(*error.type) + ")" : "None";
    return type + ": " + error.message;
}

Answer code_from_completion(Completion completion, const Console& console) {
    // An empty choices array leaves has_choices false; a first choice without a call sets it but
    // leaves first_call empty, so the two cases get different texts. A call in a later choice
    // makes no difference.
    if (!completion.has_choices) return Fault("No choices in the response");
    if (!completion.first_call) return Fault("No function call in the response.");
    std::string arguments = std::move(completion.first_call->arguments);
    // Written before remove_controls runs, so the console is given the arguments as they were
    // received.
    console("Function call arguments: ", arguments);
    // Models sometimes put raw line breaks inside the JSON string; dropping the control
    // characters makes such arguments readable while escaped ones still decode.
    remove_controls(arguments);
    const json::Source source(arguments);
    auto value = source.read(arguments_shape);
    if (!value) {
        std::string failure = "Failed to parse function call arguments: " + value.error();
        console(failure, std::nullopt);
        return Fault(std::move(failure));
    }
    std::string* code = json::string_member(*value, "code");
    if (!code) return Fault("No code found in function call arguments");
    return std::move(*code);
}

}  // namespace lumera::gateway::openai
