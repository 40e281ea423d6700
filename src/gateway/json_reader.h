#pragma once
// A JSON reader for typed decoding: it keeps the members of an object that a decoder reads in
// document order (repeats included, so a record can refuse a repeated key) and where each
// value ends, so a decoding fault names its line and column like the parser's own syntax
// errors do. What the decoder does not read is checked as JSON but never kept, so a reply
// costs memory only for the parts the answer needs.

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway::json {

struct Member;

struct Node {
    enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t integer = 0;
    uint64_t unsigned_integer = 0;
    double floating = 0;
    std::string text;  // the string's value, or a number's spelling
    std::vector<Node> items;
    std::vector<Member> members;
    std::size_t end = 0;  // offset just past the value in the source text
};

struct Member {
    std::string key;
    std::size_t key_end = 0;
    Node value;
};

// Which parts of a value a decoder reads. A value kept with the empty shape keeps its kind
// and, for a scalar, its value, but none of its members or elements.
struct Shape {
    struct Member {
        std::string_view name;
        const Shape* shape;
    };
    std::vector<Member> members;   // object members that are kept; the rest are skipped
    const Shape* items = nullptr;  // the shape of every element, when elements are kept
    // Each element goes to the reader's visitor as soon as it is complete and is not kept
    // afterwards, so an array of a million elements never stands in memory.
    bool streamed = false;
};

inline const Shape kind_only{};

// The source text of a decoding, for turning offsets into positioned fault descriptions.
class Source {
public:
    explicit Source(std::string_view text) : text_(text) {}
    std::string_view text() const { return text_; }

    // Parses the whole text as one JSON value with nothing but white space after it, keeping
    // what `shape` names. Elements of a streamed array are handed to `each` in order.
    std::expected<Node, std::string> read(const Shape& shape,
                                          const std::function<void(Node&)>& each = {}) const;

    // "<fault> at line L, column C", the position being that of the last character before
    // `offset`, counted the way the parser counts it.
    std::string fault_at(std::size_t offset, std::string_view fault) const;

    // The common faults of typed decoding.
    std::string invalid_type(const Node& found, std::string_view expected) const;
    std::string missing_field(const Node& object, std::string_view key) const;
    std::string duplicate_field(const Member& member) const;
    // A string outside `allowed`; `found` must be a string.
    std::string unknown_variant(const Node& found, std::span<const std::string_view> allowed) const;

private:
    std::string_view text_;
};

// The named members of one object, each found at most once.
class Fields {
public:
    // Fails on a value that is not an object or on a repeat of one of `names`.
    static std::expected<Fields, std::string> of(const Source& source, Node& object,
                                                 std::vector<std::string_view> names);

    // The member's value, or null when the object does not hold it.
    Node* find(std::string_view name) const;

private:
    std::vector<std::pair<std::string_view, Node*>> found_;
};

// An object's member, or null when the value is not an object or has no such member. A
// repeated key gives its last value, as a map would.
Node* member(Node& object, std::string_view name);

// The text of an object's string member, or null when the value is not an object or the
// member is missing or not a string. A repeated key gives its last value, as a map would.
std::string* string_member(Node& object, std::string_view name);

// Takes a string value's text out of the node; any other value fails with a positioned
// "invalid type" fault.
std::expected<std::string, std::string> as_string(const Source& source, Node& node);

}  // namespace lumera::gateway::json
