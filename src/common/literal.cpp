/*
 * Writes UTF-8 text as one double-quoted line, decoding a code point at a time and escaping what
 * would be invisible or ambiguous. The overload with a callback does the work in a bounded buffer,
 * and the one returning a string joins its pieces.
 */
#include "common/literal.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace lumera::common {
namespace {

// Grapheme extenders, such as combining accents, are tested first because their general category
// would let them through, and they would merge with the character before them.
bool needs_code_escape(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR: return true;
        case U_SPACE_SEPARATOR: return c != U' ';
        default: return false;
    }
}

void append_code_point(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

void quote_literal(std::string_view utf8, const std::function<void(std::string_view piece)>& write) {
    constexpr std::size_t piece_size = 64 * 1024;
    std::string out;
    out.reserve(piece_size + 16);
    out += '"';
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // Ill-formed bytes show as the replacement character rather than passing broken
        // UTF-8 on.
        if (c < 0) c = 0xFFFD;
        switch (c) {
            case 0: out += "\\0"; break;
            case U'\t': out += "\\t"; break;
            case U'\r': out += "\\r"; break;
            case U'\n': out += "\\n"; break;
            case U'\\': out += "\\\\"; break;
            case U'"': out += "\\\""; break;
            default:
                if (needs_code_escape(c)) {
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    append_code_point(out, c);
                }
        }
        // Checked only after a whole code point, so no piece ends inside a character or an escape.
        if (out.size() >= piece_size) {
            write(out);
            out.clear();
        }
    }
    // The closing quote means the last write is never empty; empty input gives one piece holding
    // just the two quotes.
    out += '"';
    write(out);
}

std::string quote_literal(std::string_view utf8) {
    std::string quoted;
    quoted.reserve(utf8.size() + 2);
    quote_literal(utf8, [&quoted](std::string_view piece) { quoted += piece; });
    return quoted;
}

}  // namespace lumera::common
