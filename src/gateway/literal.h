#pragma once
// Literal quoting: the escaped, double-quoted one-line form in which the gateway embeds the
// dataset summaries in a prompt and writes values on its console lines.

#include <string>
#include <string_view>

namespace lumera::gateway {

std::string quote_literal(std::string_view utf8);

}  // namespace lumera::gateway
