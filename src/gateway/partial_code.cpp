/*
 * Reads code out of JSON or fenced text that may stop at any byte. A cursor moves over the text
 * once, and each helper returns false when the text ends inside what it is reading. code_so_far
 * walks the top-level members to the code string, and code_so_far_in_text chooses between that
 * walk and a fenced block. Nothing is kept between calls, so each call starts again from the
 * beginning of the prefix.
 */
#include "gateway/partial_code.h"

#include <cstdint>
#include <optional>

namespace lumera::gateway {
namespace {

// peek does not check the range, so ended must be false before it is called.
struct Cursor {
    std::string_view text;
    std::size_t at = 0;

    bool ended() const { return at >= text.size(); }
    char peek() const { return text[at]; }
    void skip_space() {
        while (!ended() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at;
    }
};

// Each byte after the first carries six bits. U+00E9 takes two bytes: 0xC0 | 3 gives 0xC3, and
// 0x80 | 0x29 gives 0xA9.
void append_utf8(std::string& out, uint32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Four hex digits at `at`; nullopt when they are cut off or not hex.
std::optional<uint32_t> hex4(const Cursor& cursor, std::size_t at) {
    if (at + 4 > cursor.text.size()) return std::nullopt;
    uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = cursor.text[i];
        // Each digit moves the earlier ones up four bits: 00e9 goes 0, 0, 0xE, 0xE9.
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// A "\u" escape at the cursor (past the backslash and u), a surrogate pair taken whole.
// False when it is cut off.
bool unicode_escape(Cursor& cursor, std::string* out) {
    auto high = hex4(cursor, cursor.at);
    if (!high) return false;
    uint32_t point = *high;
    std::size_t next = cursor.at + 4;
    if (point >= 0xD800 && point <= 0xDBFF) {
        // A high surrogate at the end of the text has to wait, since its other half may still
        // arrive. Deciding now would show a replacement character that later changes.
        if (next + 2 > cursor.text.size()) return false;
        if (cursor.text.substr(next, 2) == "\\u") {
            auto low = hex4(cursor, next + 2);
            if (!low) return false;
            if (*low >= 0xDC00 && *low <= 0xDFFF) {
                // D83D with DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra six
                // characters are the second backslash, u and four digits.
                point = 0x10000 + ((point - 0xD800) << 10) + (*low - 0xDC00);
                next += 6;
            }
        }
    }
    // A surrogate without its partner becomes U+FFFD. An escape after it that is no low surrogate
    // has not been consumed and is read in its own right.
    if (out) append_utf8(*out, point >= 0xD800 && point <= 0xDFFF ? 0xFFFD : point);
    cursor.at = next;
    return true;
}

// Reads a string from its opening quote, appending its text to `out` when given. False when
// the text ends first; what was read whole is in `out` by then.
bool read_string(Cursor& cursor, std::string* out) {
    // The caller has already seen the opening quote here.
    ++cursor.at;
    while (!cursor.ended()) {
        const char c = cursor.peek();
        if (c == '"') {
            ++cursor.at;
            return true;
        }
        if (c != '\\') {
            if (out) *out += c;
            ++cursor.at;
            continue;
        }
        // A backslash at the very end is left out, as the character that gives it meaning has not
        // come.
        if (cursor.at + 1 >= cursor.text.size()) return false;
        const char kind = cursor.text[cursor.at + 1];
        cursor.at += 2;
        if (kind == 'u') {
            if (!unicode_escape(cursor, out)) return false;
            continue;
        }
        // When only skipping, the escape is already behind the cursor and there is nothing to
        // append.
        if (!out) continue;
        switch (kind) {
            case 'n': *out += '\n'; break;
            case 't': *out += '\t'; break;
            case 'r': *out += '\r'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            default: *out += kind; break;  // '"', '\\', '/'
        }
    }
    return false;
}

// Skips one value of any kind; false when the text ends first.
bool skip_value(Cursor& cursor) {
    // Needs a cursor that has not ended.
    if (cursor.peek() == '"') return read_string(cursor, nullptr);
    int depth = 0;
    while (!cursor.ended()) {
        const char c = cursor.peek();
        // Strings are skipped whole, so brackets and commas inside them do not count.
        if (c == '"') {
            if (!read_string(cursor, nullptr)) return false;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // At depth zero this bracket closes the enclosing object, so it is left for the caller
            // to see.
            if (depth == 0) return true;
            if (--depth == 0) {
                ++cursor.at;
                return true;
            }
        } else if (depth == 0 && (c == ',' || c == ' ' || c == '\n' || c == '\r' || c == '\t')) {
            return true;
        }
        ++cursor.at;
    }
    // A bare number or word that touches the end lands here too, because more of it may follow.
    return false;
}

// Drops a UTF-8 sequence that the end of the text cut off.
void trim_cut_sequence(std::string& text) {
    std::size_t lead = text.size();
    // Walks back over continuation bytes to the lead byte, four bytes at most.
    for (std::size_t back = 0; back < 4 && lead > 0; ++back) {
        const auto byte = static_cast<unsigned char>(text[lead - 1]);
        --lead;
        if ((byte & 0xC0) != 0x80) break;
    }
    if (lead == text.size()) return;
    const auto byte = static_cast<unsigned char>(text[lead]);
    // The lead byte tells the full length. Of E2 82 AC with only E2 82 present, two bytes are
    // fewer than three, so both are dropped.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (text.size() - lead < length) text.resize(lead);
}

}  // namespace

std::string code_so_far(std::string_view prefix) {
    Cursor cursor{prefix};
    cursor.skip_space();
    if (cursor.ended() || cursor.peek() != '{') return {};
    ++cursor.at;
    for (;;) {
        cursor.skip_space();
        if (cursor.ended() || cursor.peek() == '}') return {};
        if (cursor.peek() == ',') {
            ++cursor.at;
            continue;
        }
        if (cursor.peek() != '"') return {};
        std::string key;
        if (!read_string(cursor, &key)) return {};
        cursor.skip_space();
        if (cursor.ended() || cursor.peek() != ':') return {};
        ++cursor.at;
        cursor.skip_space();
        if (cursor.ended()) return {};
        // Only a top-level key with a string value matches. Any other value is skipped whole, so a
        // code key nested inside it is not found.
        if (key == "code" && cursor.peek() == '"') {
            std::string code;
            // The result is ignored on purpose: a string that is still open is the usual case, and
            // its beginning is what is wanted.
            read_string(cursor, &code);
            trim_cut_sequence(code);
            return code;
        }
        if (!skip_value(cursor)) return {};
    }
}

std::string code_so_far_in_text(std::string_view prefix) {
    Cursor cursor{prefix};
    cursor.skip_space();
    if (!cursor.ended() && cursor.peek() == '{') return code_so_far(prefix);
    const auto open = prefix.find("```");
    if (open == std::string_view::npos) return {};
    const auto line_end = prefix.find('\n', open);
    // Until the line feed arrives the language name may be incomplete, and it must not be shown as
    // code.
    if (line_end == std::string_view::npos) return {};
    // For a fence at 0 followed by json, the line feed is at 7, so four characters from 3 are
    // taken.
    const std::string_view language = prefix.substr(open + 3, line_end - open - 3);
    std::string_view body = prefix.substr(line_end + 1);
    if (language.starts_with("json")) return code_so_far(body);
    if (const auto close = body.find("```"); close != std::string_view::npos) {
        body = body.substr(0, close);
        if (body.ends_with('\n')) body.remove_suffix(1);  // the closing fence's own line break
    }
    // A closing fence still arriving is not code.
    while (body.ends_with('`')) body.remove_suffix(1);
    std::string code(body);
    // Plain fenced text can also stop inside a UTF-8 sequence, just as a JSON string can.
    trim_cut_sequence(code);
    return code;
}

}  // namespace lumera::gateway
