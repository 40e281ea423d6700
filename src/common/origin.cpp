/*
 * Compares the origin as an exact, case-sensitive prefix, then checks the next character; the
 * result is a view into the caller's uri.
 */
#include "common/origin.h"

namespace lumera::common {

std::optional<std::string_view> after_origin(std::string_view uri, std::string_view origin) {
    if (!uri.starts_with(origin)) return std::nullopt;
    const std::string_view rest = uri.substr(origin.size());
    if (!rest.empty() && std::string_view("/?#").find(rest.front()) == std::string_view::npos) {
        return std::nullopt;
    }
    return rest;
}

}  // namespace lumera::common
