/*
 * Maps a request address to a stored file and names its media type. The address is cut down to a
 * path, decoded, then tried as it stands and with the page fallbacks; the caller supplies the
 * storage test, so nothing here touches the files.
 */
#include "host/serving.h"

#include "common/literal.h"
#include "common/origin.h"
#include "common/utf8.h"

#include <array>
#include <utility>

namespace lumera::host {
namespace {

// The -1 for a non-digit lets percent_decode test both characters before it uses their values.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// "%2F" becomes 2 * 16 + 15 = 47, a "/". A malformed or cut-off escape such as "%zz" or a final
// "%4" is kept as written.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Checked only once all bytes are joined, because one character may span several escapes:
    // "%C3%A9" is a single "é".
    return common::valid_utf8(bytes);
}

Resolved resolve_request(std::string_view uri, std::string_view origin, const IsStored& is_stored) {
    // Cut before decoding, so an escaped "%3F" remains part of the file name instead of starting a
    // query.
    std::string_view path = uri.substr(0, uri.find_first_of("?#"));
    path = common::after_origin(path, origin).value_or(std::string_view{});
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    // "/" has already lost its slash and is empty here, giving "index.html"; "/docs/" arrives as
    // "/docs" and gives "docs".
    decoded = decoded.empty() ? "index.html" : decoded.substr(1);

    Resolved resolved{"/" + decoded, std::nullopt};
    if (is_stored(resolved.path)) return resolved;

    // Quoted: the path is the page's to choose, and may hold line breaks or escape sequences.
    resolved.miss_line = "asset not found: " + common::quote_literal(decoded) + ", falling back to " +
                         common::quote_literal(decoded + ".html");
    // For "docs", "/docs.html" wins over "/docs/index.html" when both are stored.
    for (const auto& candidate : {"/" + decoded + ".html", "/" + decoded + "/index.html"}) {
        if (is_stored(candidate)) {
            resolved.path = candidate;
            return resolved;
        }
    }
    // The last resort is returned without asking is_stored, so the caller still has to handle a
    // missing file.
    resolved.path = "/index.html";
    return resolved;
}

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".txt", "text/plain"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
    }};
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The comparison is case-sensitive: "logo.PNG" matches nothing and gets the generic binary
    // type.
    for (const auto& [extension, type] : types) {
        if (name.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

}  // namespace lumera::host
