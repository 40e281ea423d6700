/*
 * Tests the writing of files by replacement and the strict decoding of Base64. The write tests
 * each work in a temporary folder of their own and finish by listing it, so that a temporary file
 * left behind by a success or a failure is noticed. Between them they cover the bytes, the
 * permissions, the error texts and the survival of the old file.
 */
#include "host/atomic_write.h"
#include "host/base64.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <sstream>

namespace lumera::host {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp() writes the final name over the six X characters, so it needs a string it can
        // change.
        std::string pattern = (fs::temp_directory_path() / "lumera-write-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // Everything in the folder, so a left-over temporary file shows up.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path)) {
            found.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, and the tests compare whole lists.
        std::sort(found.begin(), found.end());
        return found;
    }
};

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AtomicWrite, CreatesAndReplacesWithTheExactBytesAndNothingElseInTheFolder) {
    TempDir dir;
    const auto target = dir.path / "table.csv";
    // The length is given because the bytes include a zero, where a plain C string would end.
    const std::string binary("\x89PNG\r\n\x1a\n\0\xff", 10);
    ASSERT_TRUE(write_file_atomically(target, binary));
    EXPECT_EQ(read(target), binary);
    EXPECT_EQ((fs::status(target).permissions() & fs::perms::owner_write), fs::perms::owner_write);

    // A replacement is a new file, so the old file's mode, here 0640, has to be carried over to
    // it.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(write_file_atomically(target, "short"));
    EXPECT_EQ(read(target), "short");  // replaced whole, not overwritten in place
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Set-id and sticky bits do not carry over to the new bytes; the permission bits do.
    fs::permissions(target,
                    fs::perms::owner_all | fs::perms::set_uid | fs::perms::set_gid | fs::perms::sticky_bit);
    ASSERT_TRUE(write_file_atomically(target, "again"));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_all);

    ASSERT_TRUE(write_file_atomically(dir.path / "empty.txt", ""));
    EXPECT_EQ(read(dir.path / "empty.txt"), "");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty.txt", "table.csv"}));
}

TEST(AtomicWrite, FailuresNameTheStepAndLeaveNoTrace) {
    TempDir dir;
    // The temporary file goes into the target's own folder, so a missing folder already stops the
    // first step, and the message names the folder instead of the file.
    const auto missing = dir.path / "no-such-folder" / "a.csv";
    auto created = write_file_atomically(missing, "x");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error(), "cannot create a temporary file in " + missing.parent_path().string() +
                                   ": No such file or directory");

    // A folder where the file should go: everything is written, only the rename fails.
    fs::create_directory(dir.path / "taken");
    auto replaced = write_file_atomically(dir.path / "taken", "x");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "cannot replace " + (dir.path / "taken").string() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(dir.path / "taken"));

    // A path ending in ".." names a folder, not a file to replace. The listing below shows that
    // this attempt and the two before it left nothing behind.
    EXPECT_FALSE(write_file_atomically(dir.path / "..", "x"));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken"});
}

TEST(AtomicWrite, AWriteThatFailsHalfwayKeepsTheOldFile) {
    TempDir dir;
    const auto target = dir.path / "chart.svg";
    ASSERT_TRUE(write_file_atomically(target, "old contents"));

    // A file-size limit makes the write itself fail part way, as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error; by default the signal would
    // end the test process.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise the soft
    // one again afterwards.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Of the 100000 bytes at most 4096 fit. The limit is put back before the first assertion,
    // because a failed ASSERT leaves the test at once and the limit would then hold for the rest
    // of the process.
    auto written = write_file_atomically(target, std::string(100000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &previous);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "cannot write " + target.string() + ": File too large");
    EXPECT_EQ(read(target), "old contents");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"chart.svg"});
}

TEST(Base64, DecodesOnlyCanonicalText) {
    // Accepted text has a length divisible by four, padding at the very end and the standard
    // alphabet, without spaces, line breaks, "-" or "_". For "TWE=" the values 19, 22 and 4 give
    // the bits 010011 010110 000100, of which the first 16 are "Ma". Empty text decodes to an
    // empty string, which is different from the nullopt of a failure.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::string()},
        {"TWFu", std::string("Man")},
        {"TWE=", std::string("Ma")},
        {"TQ==", std::string("M")},
        {"AP8A", std::string("\0\xff\0", 3)},
        {"+/+/", std::string("\xfb\xff\xbf")},
        {"TWF", std::nullopt},
        {"TW=u", std::nullopt},
        {"T===", std::nullopt},
        {"====", std::nullopt},
        {"TQ==TWFu", std::nullopt},
        {"TW Fu", std::nullopt},
        {"TWF\n", std::nullopt},
        {"TW-_", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(decode_base64(text), expected) << text;
}

}  // namespace
}  // namespace lumera::host
