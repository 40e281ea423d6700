#include "host/runtime_lock.h"

namespace lumera::host {
namespace {

bool asks_for_network(std::string_view uri) {
    uri = uri.substr(0, uri.find('#'));
    const auto start = uri.find('?');
    if (start == std::string_view::npos) return false;
    std::string_view query = uri.substr(start + 1);
    while (!query.empty()) {
        const auto end = query.find('&');
        if (query.substr(0, end) == network_allowed_query) return true;
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace

std::string_view policy_for(std::string_view uri, std::string_view content_type) {
    if (content_type != "text/javascript" || asks_for_network(uri)) return {};
    return runtime_lock_policy;
}

}  // namespace lumera::host
