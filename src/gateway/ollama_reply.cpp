/*
 * Turns an Ollama chat reply into a Response, prints it back as JSON for the console and gets the
 * code out of the model's own JSON. Two readings follow each other: decode_response reads the
 * server's record, whose message content is itself JSON text that code_from_content reads through
 * a second Source. The shapes tell the reader which members matter, Fields finds them by key, and
 * a failure travels back as text. Printing a Response empties its content for a while, so nothing
 * else may read that Response meanwhile.
 */
#include "gateway/ollama_reply.h"

#include "gateway/json_reader.h"

#include <nlohmann/json.hpp>

#include <array>

namespace lumera::gateway::ollama {
namespace {

using json::Node;
using Fault = std::unexpected<std::string>;

// The order in which decode_response checks the counters, which is not the record's order: if
// prompt_eval_count and load_duration both have a wrong type, prompt_eval_count is the one
// reported.
constexpr std::array<std::string_view, 6> number_fields = {"total_duration", "prompt_eval_count",
                                                           "load_duration",  "prompt_eval_duration",
                                                           "eval_count",     "eval_duration"};

// Maps a key to the member that holds it, as a pointer to member which the caller applies with .*;
// a key that matches no comparison falls through to eval_duration, so a name added to
// number_fields needs its own line here.
std::optional<uint64_t> Response::*number_slot(std::string_view key) {
    if (key == "total_duration") return &Response::total_duration;
    if (key == "load_duration") return &Response::load_duration;
    if (key == "prompt_eval_count") return &Response::prompt_eval_count;
    if (key == "prompt_eval_duration") return &Response::prompt_eval_duration;
    if (key == "eval_count") return &Response::eval_count;
    return &Response::eval_duration;
}

// response_shape holds the address of this shape, so it has to be a lasting object and not a
// temporary.
const json::Shape message_shape{.members = {{"role", &json::kind_only}, {"content", &json::kind_only}}};
const json::Shape response_shape{.members = {{"model", &json::kind_only},
                                             {"created_at", &json::kind_only},
                                             {"message", &message_shape},
                                             {"done", &json::kind_only},
                                             {"total_duration", &json::kind_only},
                                             {"load_duration", &json::kind_only},
                                             {"prompt_eval_count", &json::kind_only},
                                             {"prompt_eval_duration", &json::kind_only},
                                             {"eval_count", &json::kind_only},
                                             {"eval_duration", &json::kind_only}}};
// The model's own JSON: only its "code" matters.
const json::Shape content_shape{.members = {{"code", &json::kind_only}}};

std::expected<ChatMessage, std::string> decode_message(const json::Source& source, Node& message) {
    auto fields = json::Fields::of(source, message, {"role", "content"});
    if (!fields) return Fault(fields.error());
    ChatMessage decoded;
    // Each key is finished before the next: a missing role is reported even when content has the
    // wrong type, unlike in decode_response, where types come first.
    for (auto [key, slot] :
         {std::pair{"role", &ChatMessage::role}, std::pair{"content", &ChatMessage::content}}) {
        Node* value = fields->find(key);
        if (!value) return Fault(source.missing_field(message, key));
        auto text = json::as_string(source, *value);
        if (!text) return Fault(text.error());
        decoded.*slot = std::move(*text);
    }
    return decoded;
}

nlohmann::ordered_json number_or_null(const std::optional<uint64_t>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

std::string pretty(const nlohmann::ordered_json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::expected<Response, std::string> decode_response(std::string_view body) {
    const json::Source source(body);
    auto root = source.read(response_shape);
    if (!root) return Fault(root.error());
    auto fields =
        json::Fields::of(source, *root,
                         {"model", "created_at", "message", "done", "total_duration", "load_duration",
                          "prompt_eval_count", "prompt_eval_duration", "eval_count", "eval_duration"});
    if (!fields) return Fault(fields.error());

    // Wrong types are reported before missing keys; missing keys in record order.
    Response response;
    // Absent keys are passed over here and caught by the last loop, so {"model": 5} is faulted for
    // its type and not for the missing created_at.
    for (auto [key, slot] :
         {std::pair{"model", &Response::model}, std::pair{"created_at", &Response::created_at}}) {
        if (Node* value = fields->find(key)) {
            auto text = json::as_string(source, *value);
            if (!text) return Fault(text.error());
            response.*slot = std::move(*text);
        }
    }
    if (Node* message = fields->find("message")) {
        auto decoded = decode_message(source, *message);
        if (!decoded) return Fault(decoded.error());
        response.message = std::move(*decoded);
    }
    if (const Node* done = fields->find("done")) {
        if (done->kind != Node::Kind::Boolean) return Fault(source.invalid_type(*done, "a boolean"));
        response.done = done->boolean;
    }
    for (std::string_view key : number_fields) {
        const Node* value = fields->find(key);
        // Absent and null both leave the optional empty; any other kind but Unsigned is a fault.
        if (!value || value->kind == Node::Kind::Null) continue;
        if (value->kind != Node::Kind::Unsigned) {
            return Fault(source.invalid_type(*value, "an unsigned 64-bit integer"));
        }
        response.*number_slot(key) = value->unsigned_integer;
    }
    // Only these four are compulsory. Each line of a stream needs them too, since ChatStream
    // decodes its lines with this function.
    for (std::string_view key : {"model", "created_at", "message", "done"}) {
        if (!fields->find(key)) return Fault(source.missing_field(*root, key));
    }
    return response;
}

std::string body_failure(std::string_view description) {
    return "Failed to parse response: error decoding response body: " + std::string(description);
}

std::string pretty_json(const Conversation& conversation) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ChatMessage& message : conversation) {
        list.push_back({{"role", message.role}, {"content", message.content}});
    }
    return pretty(list);
}

std::string pretty_json(Response& response) {
    // The content, which can be megabytes, is lent to the record rather than copied.
    nlohmann::ordered_json record = {
        {"model", response.model},
        {"created_at", response.created_at},
        {"message", {{"role", response.message.role}, {"content", std::move(response.message.content)}}},
        {"done", response.done},
        {"total_duration", number_or_null(response.total_duration)},
        {"load_duration", number_or_null(response.load_duration)},
        {"prompt_eval_count", number_or_null(response.prompt_eval_count)},
        {"prompt_eval_duration", number_or_null(response.prompt_eval_duration)},
        {"eval_count", number_or_null(response.eval_count)},
        {"eval_duration", number_or_null(response.eval_duration)},
    };
    std::string text = pretty(record);
    // get_ref reaches the string inside the record, so the content moves back without a copy;
    // without this line code_from_content would be given a moved-from text.
    response.message.content = std::move(record["message"]["content"].get_ref<std::string&>());
    return text;
}

Answer code_from_content(std::string_view content) {
    const json::Source source(content);
    auto value = source.read(content_shape);
    if (!value) return Fault("Failed to parse JSON: " + value.error());
    std::string* code = json::string_member(*value, "code");
    // Readable JSON in which no string is found under "code" ends here; unreadable content has
    // already failed above with the reader's description.
    if (!code) return Fault("An error occurred - could not generate a response");
    // The pointer leads into value, so a plain return would copy the text instead of taking it
    // out.
    return std::move(*code);
}

}  // namespace lumera::gateway::ollama
