/*
 * Decides whether a string is an http or https address with a host, by cutting it down to scheme
 * and then host; it does not check that the host is well formed.
 */
#include "host/web_address.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace lumera::host {

bool is_web_address(std::string_view url) {
    if (std::ranges::any_of(url, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "http" && scheme != "https") return false;

    std::string_view authority = url.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 literal keeps its colons; otherwise a port follows the last colon.
    if (!authority.starts_with('[')) authority = authority.substr(0, authority.rfind(':'));
    return !authority.empty() && authority != "[]";
}

}  // namespace lumera::host
