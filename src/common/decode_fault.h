#pragma once
// The texts of typed-decoding faults, shared by the bridge's argument decoding and the
// gateway's JSON reader so both name what they found the same way.

#include <span>
#include <string>
#include <string_view>

namespace lumera::common {

enum class JsonKind { Null, Boolean, Integer, Float, String, Array, Object };

// How a found value is named: null, boolean `true`, integer `5`, floating point `1.5`,
// string "text", sequence, map. `spelling` is the value as written ("true", "5", "1.5")
// or, for a string, its text; a long string is shortened.
std::string describe_found(JsonKind kind, std::string_view spelling);

// "invalid type: <found>, expected <expected>"
std::string invalid_type(JsonKind kind, std::string_view spelling, std::string_view expected);

// "unknown variant `<found>`, expected one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view found, std::span<const std::string_view> allowed);

}  // namespace lumera::common
