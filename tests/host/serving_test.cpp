/*
 * Tests how a request address becomes a stored file, how percent escapes are decoded and which
 * content type a path gets. A fixed set of paths replaces the real assets, and resolve_request
 * receives a lookup into that set as its callback. The tables pair an input with its exact result,
 * including the line reported when a file is missing.
 */
#include "host/serving.h"

#include <gtest/gtest.h>

#include <set>

namespace lumera::host {
namespace {

// The transparent comparison lets contains take a string_view directly, without building a string
// for the lookup.
const std::set<std::string, std::less<>> stored{
    "/index.html",      "/index.txt",  "/404.html", "/favicon.ico",
    "/docs/index.html", "/about.html", "/a b.txt",  "/é.txt",
};

Resolved resolve(std::string_view uri) {
    return resolve_request(uri, "lumera://app", [](std::string_view path) { return stored.contains(path); });
}

struct Case {
    const char* uri;
    const char* path;
    const char* miss_line;  // nullptr: nothing on standard error
};

TEST(Serving, EachRequestGetsItsStoredFile) {
    // A path without a stored file may still be served by adding .html or by its folder's
    // index.html, and otherwise gets the main page. The miss line names the .html fallback in all
    // of these cases, so docs reports docs.html although docs/index.html is served. Addresses
    // outside the origin get the main page without a line. Control characters are escaped in the
    // line, so a request cannot break it in two.
    const Case cases[] = {
        {"lumera://app", "/index.html", nullptr},
        {"lumera://app/", "/index.html", nullptr},
        {"lumera://app/index.html", "/index.html", nullptr},
        {"lumera://app/index.txt?x=1", "/index.txt", nullptr},
        {"lumera://app/index.txt#part?x", "/index.txt", nullptr},
        {"lumera://app/favicon.ico/", "/favicon.ico", nullptr},
        {"lumera://app/404", "/404.html", R"(asset not found: "404", falling back to "404.html")"},
        {"lumera://app/about", "/about.html", R"(asset not found: "about", falling back to "about.html")"},
        {"lumera://app/docs", "/docs/index.html", R"(asset not found: "docs", falling back to "docs.html")"},
        {"lumera://app/settings", "/index.html",
         R"(asset not found: "settings", falling back to "settings.html")"},
        {"lumera://app/settings/?tab=1", "/index.html",
         R"(asset not found: "settings", falling back to "settings.html")"},
        {"lumera://app/a%20b.txt", "/a b.txt", nullptr},
        {"lumera://app/%C3%A9.txt", "/é.txt", nullptr},
        {"https://elsewhere.example/index.txt", "/index.html", nullptr},
        {"lumera://apple/index.txt", "/index.html", nullptr},  // another host of the scheme
        {"lumera://app%2Findex.txt", "/index.html", nullptr},
        {"lumera://app/%1b[31mx%0ay", "/index.html",
         R"(asset not found: "\u{1b}[31mx\ny", falling back to "\u{1b}[31mx\ny.html")"},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve(c.uri);
        EXPECT_EQ(resolved.path, c.path) << c.uri;
        // Both sides turn a missing line into the same text, so one comparison covers cases with
        // and without a line.
        EXPECT_EQ(resolved.miss_line.value_or("(none)"), c.miss_line ? c.miss_line : "(none)") << c.uri;
    }
}

TEST(Serving, PercentDecodingReplacesInvalidUtf8) {
    // The bytes E2 82 AC are one euro sign, while E2 82 followed by x is one cut-off sequence and
    // gives one replacement. ED cannot be followed by A0 in UTF-8, so those three bytes are
    // invalid one by one and give three.
    const std::pair<const char*, const char*> cases[] = {
        {"/a%2Fb", "/a/b"},
        {"/%e2%82%ac", "/\u20ac"},
        {"/%FF", "/\uFFFD"},
        {"/%C3", "/\uFFFD"},                    // truncated sequence
        {"/%E2%82x", "/\uFFFDx"},               // one replacement for the broken prefix
        {"/%ED%A0%80", "/\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate is not UTF-8
        {"/100%", "/100%"},                     // a lone or malformed escape stays as written
        {"/%zz", "/%zz"},
    };
    for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode(encoded), decoded) << encoded;
}

TEST(Serving, ContentTypesFollowTheExtension) {
    // The last case has no extension and falls back to the generic binary type.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-1.js", "text/javascript"},
        {"/assets/a.css", "text/css"},
        {"/assets/inter.woff2", "font/woff2"},
        {"/logo.svg", "image/svg+xml"},
        {"/favicon.ico", "image/x-icon"},
        {"/index.txt", "text/plain"},
        {"/x.wasm", "application/wasm"},
        {"/LICENSE", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace lumera::host
