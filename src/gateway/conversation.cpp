#include "gateway/conversation.h"

#include "gateway/json_reader.h"

#include <algorithm>
#include <array>

namespace lumera::gateway {
namespace {

constexpr std::array<std::string_view, 3> kKnownRoles = {"system", "user", "assistant"};

std::expected<Conversation, std::string> decode(std::string_view messages, bool strict) {
    const json::Source source(messages);
    auto root = source.read();
    if (!root) return std::unexpected(root.error());
    if (root->kind != json::Node::Kind::Array) {
        return std::unexpected(source.invalid_type(*root, "a sequence"));
    }
    Conversation conversation;
    for (const json::Node& element : root->items) {
        auto fields = json::Fields::of(source, element, {"role", "content"});
        if (!fields) return std::unexpected(fields.error());
        const json::Node* role = fields->find("role");
        if (!role) return std::unexpected(source.missing_field(element, "role"));
        auto role_text = json::as_string(source, *role);
        if (!role_text) return std::unexpected(role_text.error());
        if (strict && std::ranges::find(kKnownRoles, *role_text) == kKnownRoles.end()) {
            return std::unexpected(source.fault_at(
                role->end, "unknown variant `" + *role_text +
                               "`, expected one of `system`, `user`, `assistant`"));
        }
        const json::Node* content = fields->find("content");
        if (!content) return std::unexpected(source.missing_field(element, "content"));
        auto content_text = json::as_string(source, *content);
        if (!content_text) return std::unexpected(content_text.error());
        conversation.push_back({std::move(*role_text), std::move(*content_text)});
    }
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
    list.reserve(conversation.size() + 2);
    list.push_back({"system", std::move(system_text)});
    for (ChatMessage& message : conversation) list.push_back(std::move(message));
    list.push_back({"user", std::move(question)});
    return list;
}

}  // namespace lumera::gateway
