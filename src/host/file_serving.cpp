/*
 * Turns a request for a file address into a response: the address is resolved to a path, the file
 * is read whole into memory, and the address is resolved again before the bytes are released.
 * Failures past the first lookup share one 404 response.
 */
#include "host/file_serving.h"

#include "host/runtime_lock.h"

#include <fstream>
#include <iterator>

namespace lumera::host {

std::optional<platform::PageResponse> serve_user_file(const FileAccess& files, const std::string& uri,
                                                      std::string_view document_policy) {
    const auto request = files.request_for(uri);
    if (!request) return std::nullopt;
    constexpr std::string_view type = "application/octet-stream";
    const std::string policy(policy_for(uri, type, document_policy));
    platform::PageResponse missing{"", "text/plain", policy, 404};
    if (!request->path) return missing;
    std::ifstream in(*request->path, std::ios::binary);
    if (!in) return missing;
    std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A file rewritten while it was read gives neither its old bytes nor its new ones.
    const auto after = files.request_for(uri);
    // The size is compared as well: a file checked at 100 bytes that yields 60 is answered with
    // the 404.
    if (!after || after->path != request->path || body.size() != request->size) return missing;
    return platform::PageResponse{std::move(body), std::string(type), policy};
}

}  // namespace lumera::host
