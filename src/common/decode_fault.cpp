/*
 * Builds fault texts from a value's kind and its spelling. invalid_type names the value through
 * describe_found, while unknown_variant quotes the found text itself; both cut long strings to the
 * same limit.
 */
#include "common/decode_fault.h"

#include "common/utf8.h"

#include <nlohmann/json.hpp>

namespace lumera::common {
namespace {

// Enough to recognise a value; a reply can hold strings of megabytes.
constexpr std::size_t shown_string_bytes = 200;

}  // namespace

std::string describe_found(JsonKind kind, std::string_view spelling) {
    switch (kind) {
        case JsonKind::Null: return "null";
        case JsonKind::Boolean: return "boolean `" + std::string(spelling) + "`";
        case JsonKind::Integer: return "integer `" + std::string(spelling) + "`";
        case JsonKind::Float: {
            // A float always shows a decimal point, so 2.0 reads as a float, not as 2.
            std::string text(spelling);
            // "2" becomes "2.0", while "1.5" and "1e5" stay as written because a point or an
            // exponent already marks them as floats.
            if (text.find_first_of(".eE") == std::string::npos) text += ".0";
            return "floating point `" + text + "`";
        }
        case JsonKind::String:
            // The cut comes before dump adds quotes and escapes, so the result can exceed the
            // limit. The replace handler turns ill-formed UTF-8 into U+FFFD, where the default
            // handler would throw.
            return "string " + nlohmann::json(shortened(spelling, shown_string_bytes))
                                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case JsonKind::Array: return "sequence";
        case JsonKind::Object: return "map";
    }
    // Reached only by a kind outside the enumerators, since each case returns.
    return "value";
}

std::string invalid_type(JsonKind kind, std::string_view spelling, std::string_view expected) {
    return "invalid type: " + describe_found(kind, spelling) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> allowed) {
    std::string text = "unknown variant `" + shortened(found, shown_string_bytes) + "`, expected one of ";
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0) text += ", ";
        text += '`';
        text += allowed[i];
        text += '`';
    }
    return text;
}

}  // namespace lumera::common
