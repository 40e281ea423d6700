/*
 * Checks the files built into the program against the page build directory they come from. The
 * first test walks that directory, looks up its files by path and compares the decompressed bytes
 * with the originals. The others pin down the lookup rule and the error for damaged data.
 */
#include "host/asset_store.h"
#include "host/stored_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace lumera::host {
namespace {

namespace fs = std::filesystem;

TEST(StoredFiles, EveryBuiltFileIsFoundAndDecompressesByteForByte) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(LUMERA_PAGE_DIST)) {
        if (!entry.is_regular_file()) continue;
        // Stored paths start with a slash and use forward slashes, so the relative path is
        // converted to that form first.
        const std::string path = "/" + fs::relative(entry.path(), LUMERA_PAGE_DIST).generic_string();
        const StoredFile* file = find_stored_file(path);
        ASSERT_NE(file, nullptr) << path;
        std::ostringstream expected;
        expected << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        const auto body = decompress(*file);
        ASSERT_TRUE(body) << body.error();
        EXPECT_EQ(*body, expected.str()) << path;
        ++count;
    }
    // Without this, an empty build directory would pass with nothing compared.
    EXPECT_GT(count, 0);
}

TEST(StoredFiles, LookupIsByExactAbsolutePath) {
    EXPECT_NE(find_stored_file("/index.html"), nullptr);
    for (const char* path : {"index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "", "/"}) {
        EXPECT_EQ(find_stored_file(path), nullptr) << path;
    }
}

TEST(StoredFiles, DamagedDataIsAnErrorNotACrash) {
    const unsigned char junk[] = {0xff, 0x00, 0x12};
    // These bytes do not decompress, and the error has to name the path given here.
    const auto body = decompress({"/junk.js", junk, 10});
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "stored file /junk.js is damaged");
}

}  // namespace
}  // namespace lumera::host
