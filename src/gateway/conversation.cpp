/*
 * Reads the page's messages from JSON into role and content pairs and builds the list for the
 * model from them. Both public decoders run the same decode(), which differs only in whether
 * unknown role names are refused. Decoding is done inside the reader's callback, element by
 * element, and assemble() then moves the texts into the final list without copying them.
 */
#include "gateway/conversation.h"

#include "gateway/json_reader.h"

#include <algorithm>
#include <array>
#include <optional>

namespace lumera::gateway {
namespace {

constexpr std::array<std::string_view, 3> known_roles = {"system", "user", "assistant"};

const json::Shape message_shape{.members = {{"role", &json::kind_only}, {"content", &json::kind_only}}};
const json::Shape messages_shape{.members = {}, .items = &message_shape, .streamed = true};

// The role is dealt with before the content, so a message lacking both is reported for its role.
// The error texts come from the source, which ties them to the element at fault.
std::expected<ChatMessage, std::string> decode_message(const json::Source& source, json::Node& element,
                                                       bool strict) {
    auto fields = json::Fields::of(source, element, {"role", "content"});
    if (!fields) return std::unexpected(fields.error());
    json::Node* role = fields->find("role");
    if (!role) return std::unexpected(source.missing_field(element, "role"));
    // Only a string is compared with the known names; a role of another kind goes on to as_string,
    // in strict and lenient decoding alike.
    if (role->kind == json::Node::Kind::String && strict &&
        std::ranges::find(known_roles, role->text) == known_roles.end()) {
        return std::unexpected(source.unknown_variant(*role, known_roles));
    }
    auto role_text = json::as_string(source, *role);
    if (!role_text) return std::unexpected(role_text.error());
    json::Node* content = fields->find("content");
    if (!content) return std::unexpected(source.missing_field(element, "content"));
    auto content_text = json::as_string(source, *content);
    if (!content_text) return std::unexpected(content_text.error());
    return ChatMessage{std::move(*role_text), std::move(*content_text)};
}

std::expected<Conversation, std::string> decode(std::string_view messages, bool strict) {
    const json::Source source(messages);
    Conversation conversation;
    std::optional<std::string> fault;
    // Each message is decoded as soon as it has been read, so the page's previews and
    // results that travel along are never held; the first fault is reported once the whole
    // text is known to be JSON.
    auto root = source.read(messages_shape, [&](json::Node& element) {
        // After the first fault the remaining elements are passed over, so that fault is the one
        // reported and no more messages are gathered.
        if (fault) return;
        auto message = decode_message(source, element, strict);
        if (message) {
            conversation.push_back(std::move(*message));
        } else {
            fault = std::move(message.error());
        }
    });
    // Errors rank in this order: text that cannot be read, a root that is not an array, then the
    // first bad message. A partly filled conversation is not returned.
    if (!root) return std::unexpected(root.error());
    if (root->kind != json::Node::Kind::Array) {
        return std::unexpected(source.invalid_type(*root, "a sequence"));
    }
    if (fault) return std::unexpected(std::move(*fault));
    return conversation;
}

}  // namespace

std::expected<Conversation, std::string> decode_strict(std::string_view messages) {
    return decode(messages, true);
}

std::expected<Conversation, std::string> decode_lenient(std::string_view messages) {
    return decode(messages, false);
}

Conversation assemble(std::string system_text, Conversation conversation, std::string question) {
    Conversation list;
    // The two extra places are for the system message and the question.
    list.reserve(conversation.size() + 2);
    list.push_back({"system", std::move(system_text)});
    for (ChatMessage& message : conversation) list.push_back(std::move(message));
    list.push_back({"user", std::move(question)});
    return list;
}

}  // namespace lumera::gateway
