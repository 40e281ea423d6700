#pragma once
// Whether an address belongs to an origin: the one check behind both the web view's
// navigation and call policy and the serving of the page's files.

#include <optional>
#include <string_view>

namespace lumera::common {

// What follows the origin in `uri` (empty, or starting with "/", "?" or "#"), or nothing
// when `uri` is not on the origin: "lumera://application/x" is not under "lumera://app".
std::optional<std::string_view> after_origin(std::string_view uri, std::string_view origin);

}  // namespace lumera::common
