#pragma once
// How a request to the app origin becomes a stored file.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumera::host {

struct Resolved {
    std::string path;                      // the stored file's absolute path
    std::optional<std::string> miss_line;  // for standard error, when the path was not stored
};

using IsStored = std::function<bool(std::string_view absolute_path)>;

// Query and fragment ignored, one final "/" dropped, percent-decoded (invalid UTF-8 becomes
// U+FFFD), then looked up with the ".html", "/index.html" and "index.html" fallbacks. An
// address off the origin (another host of the scheme included) asks for the root.
Resolved resolve_request(std::string_view uri, std::string_view origin, const IsStored& is_stored);

// Percent-decodes `text`; byte sequences that are not valid UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

// The MIME type the response declares, chosen by the file's extension.
std::string_view content_type_for(std::string_view path);

}  // namespace lumera::host
