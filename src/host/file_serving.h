#pragma once
// Serving the user's files at their app-origin addresses, with the page files' response policy.

#include "host/file_access.h"
#include "platform/window_shell.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumera::host {

// Nullopt when `uri` is not a file address. An unknown token, or a file changed or gone since
// it was checked, is a 404 with no body: never the page's own files, never an empty success.
std::optional<platform::PageResponse> serve_user_file(const FileAccess& files, const std::string& uri,
                                                      std::string_view document_policy);

}  // namespace lumera::host
