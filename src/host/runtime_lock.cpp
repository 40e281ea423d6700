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

// A source expression is one token of the policy: no separators, quotes or white space, and
// an http(s) address (a bare origin or a path prefix).
bool writable_source(std::string_view address) {
    const auto host = address.find("://");
    const auto scheme = address.substr(0, host);
    if ((scheme != "https" && scheme != "http") || address.size() == host + 3) return false;
    for (const unsigned char c : address) {
        if (c <= ' ' || c >= 0x7f || c == ';' || c == ',' || c == '\'' || c == '"') return false;
    }
    return true;
}

}  // namespace

std::string document_policy(std::span<const std::string> remote_sources) {
    std::string connect = "connect-src 'self' blob: data:";
    for (const auto& address : remote_sources) {
        if (!writable_source(address)) continue;
        // A source without a final "/" would match that one path only.
        connect += " " + address + (address.ends_with('/') ? "" : "/");
    }
    // Eval: the chart library's WebGL traces compile their drawing code at run time. Blob
    // workers: its map engines draw in them, and they take this policy.
    return "default-src 'none'; script-src 'self' 'unsafe-eval' 'wasm-unsafe-eval'; "
           "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; " +
           connect +
           "; worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'none'; "
           "form-action 'none'";
}

std::string_view policy_for(std::string_view uri, std::string_view content_type,
                            std::string_view document_policy) {
    if (content_type != "text/javascript") return document_policy;
    if (asks_for_network(uri)) return {};
    return runtime_lock_policy;
}

}  // namespace lumera::host
