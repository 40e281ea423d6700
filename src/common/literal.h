#pragma once
// Literal quoting: the escaped, double-quoted one-line form in which the gateway embeds the
// dataset summaries in a prompt and writes values on its console lines, and in which the
// host names page paths on standard error.

#include <functional>
#include <string>
#include <string_view>

namespace lumera::common {

std::string quote_literal(std::string_view utf8);

// The same text in pieces of bounded size, for values too large to copy whole.
void quote_literal(std::string_view utf8, const std::function<void(std::string_view piece)>& write);

}  // namespace lumera::common
