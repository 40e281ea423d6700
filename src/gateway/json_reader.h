#pragma once
// A JSON reader for typed decoding: it keeps every member of an object in document order
// (repeats included, so a record can refuse a repeated key) and where each value ends, so a
// decoding fault names its line and column like the parser's own syntax errors do.

#include <cstdint>
#include <expected>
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

// The source text of a decoding, for turning offsets into positioned fault descriptions.
class Source {
public:
    explicit Source(std::string_view text) : text_(text) {}
    std::string_view text() const { return text_; }

    // Parses the whole text as one JSON value with nothing but white space after it.
    std::expected<Node, std::string> read() const;

    // "<fault> at line L, column C", the position being that of the last character before
    // `offset`, counted the way the parser counts it.
    std::string fault_at(std::size_t offset, std::string_view fault) const;

    // The common faults of typed decoding.
    std::string invalid_type(const Node& found, std::string_view expected) const;
    std::string missing_field(const Node& object, std::string_view key) const;
    std::string duplicate_field(const Member& member) const;

private:
    std::string_view text_;
};

// What a value is, for an "invalid type" fault: null, boolean `true`, integer `5`, ...
std::string describe(const Node& node);

// The named members of one object, each found at most once.
class Fields {
public:
    // Fails on a value that is not an object or on a repeat of one of `names`.
    static std::expected<Fields, std::string> of(const Source& source, const Node& object,
                                                 std::vector<std::string_view> names);

    // The member's value, or null when the object does not hold it.
    const Node* find(std::string_view name) const;

private:
    std::vector<std::pair<std::string_view, const Node*>> found_;
};

// The text of an object's string member, or null when the value is not an object or the
// member is missing or not a string. A repeated key gives its last value, as a map would.
const std::string* string_member(const Node& object, std::string_view name);

// Decoders of single values: they fail with a positioned "invalid type" fault.
std::expected<std::string, std::string> as_string(const Source& source, const Node& node);

}  // namespace lumera::gateway::json
