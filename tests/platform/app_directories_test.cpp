/*
 * Tests where the application keeps its data and cache, and how those directories are made
 * private. Lookup takes its environment as plain values, so the cases need not change real
 * variables. The directory test works on the real file system under a temporary root and checks
 * both modes and error texts.
 */
#include "platform/app_directories.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace lumera::platform {
namespace {

// The four environment values are, in order, the XDG data home, the XDG cache home, HOME and the
// home from the password database.
struct Case {
    const char* what;
    DirectoryEnvironment environment;
    const char* data;
    const char* cache;
};

TEST(AppDirectories, FollowTheXdgVariablesThenHomeThenThePasswordDatabase) {
    // Data and cache are resolved separately, and a relative or empty value counts as unset. With
    // a relative HOME, the cache still comes from its own variable as /c/app, while the data falls
    // through to the password database and becomes /home/p/.local/share/app.
    const Case cases[] = {
        {"XDG homes", {"/x/data", "/x/cache", "/home/u", "/home/p"}, "/x/data/app", "/x/cache/app"},
        {"HOME", {nullptr, nullptr, "/home/u", "/home/p"}, "/home/u/.local/share/app", "/home/u/.cache/app"},
        {"relative and empty XDG homes are ignored",
         {"rel", "", "/home/u", nullptr},
         "/home/u/.local/share/app",
         "/home/u/.cache/app"},
        {"HOME unset",
         {nullptr, nullptr, nullptr, "/home/p"},
         "/home/p/.local/share/app",
         "/home/p/.cache/app"},
        {"HOME relative", {nullptr, "/c", "here", "/home/p"}, "/home/p/.local/share/app", "/c/app"},
        {"no home, XDG homes enough", {"/d", "/c", nullptr, nullptr}, "/d/app", "/c/app"},
    };
    for (const auto& c : cases) {
        const auto found = locate_app_directories("app", c.environment);
        ASSERT_TRUE(found) << c.what << ": " << found.error();
        EXPECT_EQ(found->data, c.data) << c.what;
        EXPECT_EQ(found->cache, c.cache) << c.what;
    }
}

TEST(AppDirectories, WithoutAnyHomeTheFailureSaysSo) {
    // The data directory could be found from /d, but the cache needs a home, so the whole lookup
    // fails.
    const auto found = locate_app_directories("app", {"/d", nullptr, nullptr, nullptr});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "no home directory: HOME is not set and the password database names none");
}

// Returns the permission bits including set-user-ID, set-group-ID and sticky, so a stray special
// bit also fails the comparison. It uses EXPECT because ASSERT works only in functions that return
// nothing.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat found {};
    EXPECT_EQ(stat(path.c_str(), &found), 0) << path;
    return found.st_mode & 07777;
}

TEST(AppDirectories, PrivateDirectoriesAreCreatedAndTightenedForTheOwnerAlone) {
    const auto root =
        std::filesystem::temp_directory_path() / ("app-directories-" + std::to_string(getpid()));
    // The process number keeps parallel runs apart; a root left by an earlier process with the
    // same number is cleared first.
    std::filesystem::remove_all(root);
    std::filesystem::create_directory(root);

    const auto fresh = root / "new/parents/app";
    ASSERT_TRUE(make_private_directory(fresh.string()));
    EXPECT_EQ(mode_of(fresh), 0700u);
    // Parents created along the way must be private too, not just the last directory.
    EXPECT_EQ(mode_of(root / "new"), 0700u);

    const auto old = root / "old";
    std::filesystem::create_directory(old);
    // Sets the mode explicitly, since the mode from create_directory depends on the umask.
    chmod(old.c_str(), 0755);
    ASSERT_TRUE(make_private_directory(old.string()));
    EXPECT_EQ(mode_of(old), 0700u);

    std::FILE* file = std::fopen((root / "taken").c_str(), "w");
    std::fclose(file);
    // A file at the path itself and a file in place of a parent fail differently: the first is
    // found not to be a directory, the second makes creation fail.
    const auto taken = make_private_directory((root / "taken").string());
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "cannot use " + (root / "taken").string() + ": it is not a directory");
    const auto under_file = make_private_directory((root / "taken/app").string());
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error(), "cannot create " + (root / "taken/app").string() + ": Not a directory");

    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace lumera::platform
