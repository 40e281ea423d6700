/*
 * Checks that a document and the files it names are decompressed before they are asked for. The
 * first test pins how paths are found in the HTML; the others build a DecompressedAhead with a
 * task runner and compare what take hands out with a direct decompress of the stored file.
 */
#include "host/asset_store.h"
#include "host/decompressed_ahead.h"
#include "host/stored_files.h"

#include <gtest/gtest.h>

#include <thread>

namespace lumera::host {
namespace {

TEST(NamedPaths, FindsTheDocumentsOwnFilesOnly) {
    const struct {
        const char* html;
        std::vector<std::string> paths;
    } cases[] = {
        {R"(<script type="module" src="/assets/main.js"></script><link rel="stylesheet" href="/assets/main.css">)",
         {"/assets/main.js", "/assets/main.css"}},
        {R"(<link rel="preload" href="/font.woff2" as="font"><link rel="icon" href="/favicon.ico">)",
         {"/font.woff2", "/favicon.ico"}},
        // Other origins, relative addresses and attributes that merely end in "src" are not the page's files.
        {R"(<script src="//cdn.example/x.js"></script><img src="a.png"><x data-src="/no.js">)", {}},
        {R"(<script src="/cut)", {}},
        {"", {}},
    };
    // Comparing vectors pins the order too: paths come in document order, and a src whose quote is
    // never closed yields none.
    for (const auto& c : cases) EXPECT_EQ(named_paths(c.html), c.paths) << c.html;
}

TEST(DecompressedAhead, HandsOutTheDocumentAndItsFilesOnceEach) {
    // The detached thread may still be working when take is called, so take must still deliver the
    // complete body.
    const auto run_now = [](std::function<void()> task) { std::thread(std::move(task)).detach(); };
    DecompressedAhead ahead("/index.html", run_now);

    const auto document = ahead.take("/index.html");
    ASSERT_TRUE(document && *document);
    EXPECT_EQ(**document, *decompress(*find_stored_file("/index.html")));
    // A body is handed out once; a second take of the same path is empty.
    EXPECT_FALSE(ahead.take("/index.html"));

    const auto named = named_paths(**document);
    ASSERT_FALSE(named.empty());
    for (const auto& path : named) {
        const auto body = ahead.take(path);
        ASSERT_TRUE(body && *body) << path;
        EXPECT_EQ(**body, *decompress(*find_stored_file(path))) << path;
    }
    EXPECT_FALSE(ahead.take("/404.html"));
}

TEST(DecompressedAhead, AnUnstoredDocumentLeavesNothingToTake) {
    // This runner finishes the task on the calling thread before it returns.
    DecompressedAhead ahead("/missing.html", [](std::function<void()> task) { task(); });
    EXPECT_FALSE(ahead.take("/missing.html"));
}

}  // namespace
}  // namespace lumera::host
