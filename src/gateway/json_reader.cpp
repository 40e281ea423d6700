/*
 * Parses JSON text into a tree that holds what a Shape names, then serves decoders that look
 * members up in that tree and word their faults. Source::read runs the nlohmann SAX parser over
 * counting iterators, and TreeBuilder receives its events while reading the same counter, which is
 * how a kept value learns its end offset. Later checks pass those offsets to fault_at, which
 * rescans the text for line and column. Lookups return pointers into the tree and as_string moves
 * text out of it, so the tree must outlive them and the source text must outlive its Source.
 */
#include "gateway/json_reader.h"

#include "common/decode_fault.h"
#include "common/utf8.h"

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

    // The count sits outside the iterator because the parser works on copies of it; each copy adds
    // to the one total that TreeBuilder reads.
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
    // Position alone decides equality, so reaching the end does not depend on the shared count.
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* consumed_;
};

// Checked before a container is pushed: 512 may be open at once and the 513th fails the parse.
constexpr std::size_t max_depth = 512;
// How much of the text before a syntax error its description repeats.
constexpr std::size_t shown_token_bytes = 80;

// Whatever may legally follow a number (a comma, a closing bracket or brace, white space) is
// outside this set, which lets add_number tell a lookahead character from the number's last one.
bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

Node of_kind(Node::Kind kind) {
    Node node;
    node.kind = kind;
    return node;
}

// The parser's description without its "[json.exception.parse_error.101] " tag (the page
// shows the text), with the token it quotes shortened and the whole made valid UTF-8: the
// token is raw reply bytes, possibly cut inside a character.
std::string syntax_fault(std::string_view what) {
    if (auto tag_end = what.find("] "); tag_end != std::string_view::npos) what.remove_prefix(tag_end + 2);
    constexpr std::string_view last_read = "; last read: '";
    const auto token_start = what.find(last_read);
    // Without a closing quote at the very end there is no token to cut out, so the description is
    // kept whole.
    if (token_start == std::string_view::npos || !what.ends_with('\'')) return common::valid_utf8(what);
    const std::size_t from = token_start + last_read.size();
    const std::string_view token = what.substr(from, what.size() - from - 1);
    return common::valid_utf8(std::string(what.substr(0, from)) +
                              common::shortened(token, shown_token_bytes) + "'");
}

// The SAX handler: returning false from an event stops the parse. Each value is first matched
// against next_shape, and a null answer drops it while the parser still checks its syntax.
class TreeBuilder {
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    TreeBuilder(std::string_view text, const std::size_t* consumed, const Shape& shape,
                const std::function<void(Node&)>& each)
        : text_(text), consumed_(consumed), root_shape_(&shape), each_(each) {}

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
    // The spelling is kept beside the value so that a fault can quote the number as the reply
    // wrote it, such as 1.50 rather than 1.5.
    bool number_float(number_float_t value, const string_t& spelling) {
        Node node = of_kind(Node::Kind::Float);
        node.floating = value;
        node.text = spelling;
        return add_number(std::move(node));
    }
    bool string(string_t& value) {
        if (!next_shape()) return true;  // skipped: not even copied
        Node node = of_kind(Node::Kind::String);
        node.text = std::move(value);
        return add(std::move(node));
    }
    // JSON text has no binary values; the SAX interface requires the handler all the same.
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Node::Kind::Object); }
    bool key(string_t& key) {
        Frame& parent = open_.back();
        // Cleared first, so the value of a key that the shape does not name is skipped instead of
        // inheriting the previous member's shape.
        member_shape_ = nullptr;
        if (!parent.node) return true;
        for (const Shape::Member& kept : parent.shape->members) {
            if (kept.name != key) continue;
            Member member;
            // The key is moved from here, so the loop must break before comparing it again. The
            // member is pushed with an empty value that put fills when the value arrives; a
            // repeated key gets an entry of its own.
            member.key = std::move(key);
            member.key_end = *consumed_;
            parent.node->members.push_back(std::move(member));
            member_shape_ = kept.shape;
            break;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Node::Kind::Array); }
    bool end_array() { return close(); }
    // Reached for faults the parser itself finds. When a handler returns false the parser just
    // stops, so the nesting message set by open is not overwritten.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = syntax_fault(error.what());
        return false;
    }

    Node take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    struct Frame {
        Node* node;  // null for a container that is skipped with all it holds
        const Shape* shape;
    };

    // The shape the next value is kept with, or null when it is skipped.
    const Shape* next_shape() const {
        // The root uses the caller's shape, anything inside a skipped container is skipped, array
        // elements share one shape, and an object's value uses the shape its key just selected.
        if (open_.empty()) return root_shape_;
        const Frame& parent = open_.back();
        if (!parent.node) return nullptr;
        return parent.node->kind == Node::Kind::Array ? parent.shape->items : member_shape_;
    }

    // A number is only known to have ended once the parser has read one character past it.
    bool add_number(Node node) {
        // In "[12,3]" the parser has consumed 4 characters when it reports 12, the last being the
        // comma, so the end becomes 3. For the whole text "12" nothing follows, the last character
        // is a digit, and the end stays 2.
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
        if (!next_shape()) return true;
        put(std::move(node));
        finished();
        return true;
    }
    // Must run only after next_shape gave a shape, which guarantees that the parent has a node
    // and, for an object, that key has pushed the member to fill.
    Node* put(Node node) {
        if (open_.empty()) {
            root_ = std::move(node);
            return &root_;
        }
        Node& parent = *open_.back().node;
        if (parent.kind == Node::Kind::Array) {
            parent.items.push_back(std::move(node));
            return &parent.items.back();
        }
        parent.members.back().value = std::move(node);
        return &parent.members.back().value;
    }
    // A kept value is complete: an element of a streamed array goes to the visitor and is
    // dropped.
    void finished() {
        if (open_.empty()) return;
        const Frame& parent = open_.back();
        if (!parent.node || parent.node->kind != Node::Kind::Array || !parent.shape->streamed) return;
        // The visitor gets a mutable element and may move from it, but must not keep its address:
        // the element is destroyed right after the call.
        if (each_) each_(parent.node->items.back());
        parent.node->items.pop_back();
    }
    // Only the innermost open container grows, so pointers to the outer ones stay valid.
    bool open(Node::Kind kind) {
        // Nodes are freed recursively, so a reply of millions of brackets would exhaust the
        // stack; no record of the services nests anywhere near this deep.
        if (open_.size() >= max_depth) {
            error_ = Source(text_).fault_at(*consumed_,
                                            "nesting deeper than " + std::to_string(max_depth) + " levels");
            return false;
        }
        const Shape* shape = next_shape();
        // put runs before the push because it attaches the new node to the current innermost
        // frame. Skipped containers get a frame too, so depth counts them and every close has its
        // match.
        open_.push_back({shape ? put(of_kind(kind)) : nullptr, shape});
        return true;
    }
    bool close() {
        // Popped before finished is called, so that finished sees the parent and can hand this
        // container over as an element of a streamed array.
        const Frame frame = open_.back();
        open_.pop_back();
        if (frame.node) {
            frame.node->end = *consumed_;
            finished();
        }
        return true;
    }

    std::string_view text_;
    const std::size_t* consumed_;
    const Shape* root_shape_;
    // Held by reference, which suffices because the builder lives only within one read call.
    const std::function<void(Node&)>& each_;
    const Shape* member_shape_ = nullptr;
    // Frames point into this tree, so the builder must stay in place during a parse.
    Node root_;
    std::vector<Frame> open_;
    std::string error_;
};

common::JsonKind kind_of(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: return common::JsonKind::Null;
        case Node::Kind::Boolean: return common::JsonKind::Boolean;
        // Signedness is a storage detail here; faults describe both as an integer.
        case Node::Kind::Integer:
        case Node::Kind::Unsigned: return common::JsonKind::Integer;
        case Node::Kind::Float: return common::JsonKind::Float;
        case Node::Kind::String: return common::JsonKind::String;
        case Node::Kind::Array: return common::JsonKind::Array;
        case Node::Kind::Object: return common::JsonKind::Object;
    }
    return common::JsonKind::Null;
}

std::string spelling_of(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Boolean: return node.boolean ? "true" : "false";
        case Node::Kind::Integer: return std::to_string(node.integer);
        case Node::Kind::Unsigned: return std::to_string(node.unsigned_integer);
        case Node::Kind::Float:
        case Node::Kind::String: return node.text;
        default: return {};
    }
}

}  // namespace

// Elements of a streamed array reach the visitor before the rest of the text is checked, so a read
// that fails may already have delivered some.
std::expected<Node, std::string> Source::read(const Shape& shape,
                                              const std::function<void(Node&)>& each) const {
    std::size_t consumed = 0;
    TreeBuilder builder(text_, &consumed, shape, each);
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
    return fault_at(found.end, common::invalid_type(kind_of(found), spelling_of(found), expected));
}

std::string Source::missing_field(const Node& object, std::string_view key) const {
    // The position is just past the object's closing brace, where the absence becomes certain.
    return fault_at(object.end, "missing field `" + std::string(key) + "`");
}

std::string Source::duplicate_field(const Member& member) const {
    return fault_at(member.key_end, "duplicate field `" + member.key + "`");
}

std::string Source::unknown_variant(const Node& found, std::span<const std::string_view> allowed) const {
    return fault_at(found.end, common::unknown_variant(found.text, allowed));
}

// The result holds views of the names and pointers into the object, so both must outlive it and
// the object's members must not be added to or removed. The names must be distinct, since one
// listed twice would be reported as a duplicate. Members the shape skipped are not in the tree, so
// their repeats go unnoticed.
std::expected<Fields, std::string> Fields::of(const Source& source, Node& object,
                                              std::vector<std::string_view> names) {
    if (object.kind != Node::Kind::Object) return std::unexpected(source.invalid_type(object, "a map"));
    Fields fields;
    for (Member& member : object.members) {
        for (std::string_view name : names) {
            if (member.key != name) continue;
            if (fields.find(name)) return std::unexpected(source.duplicate_field(member));
            fields.found_.emplace_back(name, &member.value);
        }
    }
    return fields;
}

Node* Fields::find(std::string_view name) const {
    for (const auto& [key, value] : found_) {
        if (key == name) return value;
    }
    return nullptr;
}

Node* member(Node& object, std::string_view name) {
    if (object.kind != Node::Kind::Object) return nullptr;
    Node* found = nullptr;
    for (Member& each : object.members) {
        // No early exit, so that the last repeat wins: {"a":1,"a":2} yields 2.
        if (each.key == name) found = &each.value;
    }
    return found;
}

std::string* string_member(Node& object, std::string_view name) {
    Node* found = member(object, name);
    // The last repeat alone is tested: {"a":"x","a":1} gives null although an earlier value was a
    // string.
    return found && found->kind == Node::Kind::String ? &found->text : nullptr;
}

std::expected<std::string, std::string> as_string(const Source& source, Node& node) {
    if (node.kind != Node::Kind::String) return std::unexpected(source.invalid_type(node, "a string"));
    // The node stays a String but its text is moved out, so take each value once and word any
    // fault that quotes it beforehand.
    return std::move(node.text);
}

}  // namespace lumera::gateway::json
