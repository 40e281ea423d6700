#include "gateway/json_reader.h"

#include <nlohmann/json.hpp>

#include <iterator>

namespace lumera::gateway::json {
namespace {

// Counts the characters the parser has consumed, which is where the current value ends.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        auto before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* consumed_;
};

constexpr std::size_t kMaxDepth = 512;

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

Node of_kind(Node::Kind kind) {
    Node node;
    node.kind = kind;
    return node;
}

class TreeBuilder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    TreeBuilder(std::string_view text, const std::size_t* consumed)
        : text_(text), consumed_(consumed) {}

    bool null() { return add(Node{}); }
    bool boolean(bool value) {
        Node node = of_kind(Node::Kind::Boolean);
        node.boolean = value;
        return add(std::move(node));
    }
    bool number_integer(number_integer_t value) {
        Node node = of_kind(Node::Kind::Integer);
        node.integer = value;
        return add_number(std::move(node));
    }
    bool number_unsigned(number_unsigned_t value) {
        Node node = of_kind(Node::Kind::Unsigned);
        node.unsigned_integer = value;
        return add_number(std::move(node));
    }
    bool number_float(number_float_t value, const string_t& spelling) {
        Node node = of_kind(Node::Kind::Float);
        node.floating = value;
        node.text = spelling;
        return add_number(std::move(node));
    }
    bool string(string_t& value) {
        Node node = of_kind(Node::Kind::String);
        node.text = std::move(value);
        return add(std::move(node));
    }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Node::Kind::Object); }
    bool key(string_t& key) {
        Member member;
        member.key = std::move(key);
        member.key_end = *consumed_;
        open_.back()->members.push_back(std::move(member));
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Kind::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // Drop the library's "[json.exception.parse_error.101] " tag: the page shows the text.
        std::string_view what = error.what();
        auto tag_end = what.find("] ");
        error_ = std::string(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2));
        return false;
    }

    Node take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    // A number is only known to have ended once the parser has read one character past it.
    bool add_number(Node node) {
        std::size_t end = *consumed_;
        if (end > 0 && end <= text_.size() && !is_number_char(text_[end - 1])) --end;
        node.end = end;
        return place(std::move(node));
    }
    bool add(Node node) {
        node.end = *consumed_;
        return place(std::move(node));
    }
    bool place(Node node) {
        if (open_.empty()) {
            root_ = std::move(node);
            return true;
        }
        Node& parent = *open_.back();
        if (parent.kind == Node::Kind::Array) {
            parent.items.push_back(std::move(node));
        } else {
            parent.members.back().value = std::move(node);
        }
        return true;
    }
    // Only the innermost open container grows, so pointers to the outer ones stay valid.
    bool open(Node::Kind kind) {
        // Nodes are freed recursively, so a reply of millions of brackets would exhaust the
        // stack; no record of the services nests anywhere near this deep.
        if (open_.size() >= kMaxDepth) {
            error_ = Source(text_).fault_at(*consumed_, "nesting deeper than " +
                                                            std::to_string(kMaxDepth) + " levels");
            return false;
        }
        Node node = of_kind(kind);
        Node* slot = nullptr;
        if (open_.empty()) {
            root_ = std::move(node);
            slot = &root_;
        } else if (Node& parent = *open_.back(); parent.kind == Node::Kind::Array) {
            parent.items.push_back(std::move(node));
            slot = &parent.items.back();
        } else {
            parent.members.back().value = std::move(node);
            slot = &parent.members.back().value;
        }
        open_.push_back(slot);
        return true;
    }
    bool close() {
        open_.back()->end = *consumed_;
        open_.pop_back();
        return true;
    }

    std::string_view text_;
    const std::size_t* consumed_;
    Node root_;
    std::vector<Node*> open_;
    std::string error_;
};

}  // namespace

std::expected<Node, std::string> Source::read() const {
    std::size_t consumed = 0;
    TreeBuilder builder(text_, &consumed);
    CountingIterator first(text_.data(), &consumed);
    CountingIterator last(text_.data() + text_.size(), &consumed);
    if (!nlohmann::json::sax_parse(first, last, &builder)) return std::unexpected(builder.error());
    return builder.take_root();
}

std::string Source::fault_at(std::size_t offset, std::string_view fault) const {
    offset = std::min(offset, text_.size());
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return std::string(fault) + " at line " + std::to_string(line) + ", column " +
           std::to_string(offset - line_start);
}

std::string Source::invalid_type(const Node& found, std::string_view expected) const {
    return fault_at(found.end, "invalid type: " + describe(found) + ", expected " +
                                   std::string(expected));
}

std::string Source::missing_field(const Node& object, std::string_view key) const {
    return fault_at(object.end, "missing field `" + std::string(key) + "`");
}

std::string Source::duplicate_field(const Member& member) const {
    return fault_at(member.key_end, "duplicate field `" + member.key + "`");
}

std::string describe(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Boolean: return node.boolean ? "boolean `true`" : "boolean `false`";
        case Node::Kind::Integer: return "integer `" + std::to_string(node.integer) + "`";
        case Node::Kind::Unsigned:
            return "integer `" + std::to_string(node.unsigned_integer) + "`";
        case Node::Kind::Float: return "floating point `" + node.text + "`";
        case Node::Kind::String: return "string " + nlohmann::json(node.text).dump();
        case Node::Kind::Array: return "sequence";
        case Node::Kind::Object: return "map";
    }
    return "value";
}

std::expected<Fields, std::string> Fields::of(const Source& source, const Node& object,
                                              std::vector<std::string_view> names) {
    if (object.kind != Node::Kind::Object) return std::unexpected(source.invalid_type(object, "a map"));
    Fields fields;
    for (const Member& member : object.members) {
        for (std::string_view name : names) {
            if (member.key != name) continue;
            if (fields.find(name)) return std::unexpected(source.duplicate_field(member));
            fields.found_.emplace_back(name, &member.value);
        }
    }
    return fields;
}

const Node* Fields::find(std::string_view name) const {
    for (const auto& [key, value] : found_) {
        if (key == name) return value;
    }
    return nullptr;
}

const std::string* string_member(const Node& object, std::string_view name) {
    if (object.kind != Node::Kind::Object) return nullptr;
    const Node* found = nullptr;
    for (const Member& member : object.members) {
        if (member.key == name) found = &member.value;
    }
    return found && found->kind == Node::Kind::String ? &found->text : nullptr;
}

std::expected<std::string, std::string> as_string(const Source& source, const Node& node) {
    if (node.kind != Node::Kind::String) return std::unexpected(source.invalid_type(node, "a string"));
    return node.text;
}

}  // namespace lumera::gateway::json
