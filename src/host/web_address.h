#pragma once

#include <string_view>

namespace lumera::host {

// True for an absolute http or https address with a host: the only kind `open_url` hands
// to the system opener. Whitespace and control characters are refused outright.
bool is_web_address(std::string_view url);

}  // namespace lumera::host
