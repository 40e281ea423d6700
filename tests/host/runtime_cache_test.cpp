/*
 * Exercises an on-disk cache whose file names begin with the SHA-256 of their contents, so a store
 * or a read can check the bytes against the name. Each test that touches the disk works in its own
 * TempDir, damages or replaces files there directly or through the cache, and then checks both
 * what the cache returns and what is left on disk. The last test covers how a request URI is
 * turned into such a file name.
 */
#include "host/runtime_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace lumera::host {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with its contents when the test ends, even after a
// failed ASSERT. Declare it before the cache that uses it.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "lumera-cache-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
};

const std::string wheel = "PK\x03\x04 not really a wheel";
// Built from the wheel's own digest, so storing exactly those bytes passes the check. It must stay
// below wheel, because constants in one file are initialised in order.
const std::string wheel_name = sha256_hex(wheel) + "-pandas-2.2.0-cp312-pyodide_2024_0_wasm32.whl";

// The other tests build their names with sha256_hex itself and would agree with a wrong but
// consistent hash; these published values would not.
TEST(RuntimeCache, KnowsTheDigestOfKnownBytes) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(RuntimeCache, StoresPrivatelyAndReadsBack) {
    TempDir dir;
    // The subdirectory does not exist yet, so the mode checked below is the one the cache gives
    // it, not the one mkdtemp gave its parent.
    const RuntimeCache cache(dir.path / "runtime");
    ASSERT_TRUE(cache.store(wheel_name, wheel));

    struct stat info {};
    ASSERT_EQ(::stat((dir.path / "runtime").c_str(), &info), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700);
    // The write left no temporary file beside the entry.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path / "runtime")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{wheel_name});
    EXPECT_EQ(cache.read(wheel_name), wheel);
    EXPECT_EQ(cache.size(), wheel.size());
}

TEST(RuntimeCache, RefusesBytesThatDoNotMatchTheirDigest) {
    TempDir dir;
    const RuntimeCache cache(dir.path / "runtime");
    // One extra byte changes the hash, so it no longer equals the digest in the name. The error
    // text shows the name without its digest.
    const auto stored = cache.store(wheel_name, wheel + "!");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(),
              "the bytes of pandas-2.2.0-cp312-pyodide_2024_0_wasm32.whl do not match their digest");
    EXPECT_EQ(cache.read(wheel_name), std::unexpected(CacheMiss::absent));
    EXPECT_EQ(cache.size(), 0u);
}

TEST(RuntimeCache, RemovesADamagedFileWhenItIsRead) {
    TempDir dir;
    const RuntimeCache cache(dir.path);
    ASSERT_TRUE(cache.store(wheel_name, wheel));
    // The temporary stream closes at the end of this statement, so the extra byte is in the file
    // before the read.
    std::ofstream(dir.path / wheel_name, std::ios::binary | std::ios::app) << "x";

    EXPECT_EQ(cache.read(wheel_name), std::unexpected(CacheMiss::damaged));
    EXPECT_FALSE(fs::exists(dir.path / wheel_name));
    EXPECT_EQ(cache.read(wheel_name), std::unexpected(CacheMiss::absent));
    // Fetched again, it is kept again.
    EXPECT_TRUE(cache.store(wheel_name, wheel));
    EXPECT_EQ(cache.read(wheel_name), wheel);
}

TEST(RuntimeCache, KeepsOneCopyOfAFileAndReadsItByItsNameAlone) {
    TempDir dir;
    const RuntimeCache cache(dir.path);
    const std::string older = R"({"releases": {"5.21.0": []}})", newer = R"({"releases": {"5.22.0": []}})";
    // Both names end in plotly.index.json and differ only in the digest, which makes them two
    // versions of one file.
    const std::string older_name = sha256_hex(older) + "-plotly.index.json";
    const std::string newer_name = sha256_hex(newer) + "-plotly.index.json";
    EXPECT_EQ(cache.read_file("plotly.index.json"), std::unexpected(CacheMiss::absent));
    ASSERT_TRUE(cache.store(older_name, older));
    ASSERT_TRUE(cache.store(wheel_name, wheel));
    EXPECT_EQ(cache.read_file("plotly.index.json"), older);

    ASSERT_TRUE(cache.store(newer_name, newer));
    EXPECT_FALSE(fs::exists(dir.path / older_name));
    EXPECT_EQ(cache.read_file("plotly.index.json"), newer);
    EXPECT_EQ(cache.read(wheel_name), wheel);  // other files stay
    // The JSON is 28 bytes and the wheel 23, so 51 in all; a leftover older copy would make it 79.
    EXPECT_EQ(cache.size(), newer.size() + wheel.size());
    // A refused store leaves the copy it would have replaced.
    EXPECT_FALSE(cache.store(older_name, newer));
    EXPECT_EQ(cache.read_file("plotly.index.json"), newer);

    std::ofstream(dir.path / newer_name, std::ios::binary | std::ios::app) << "x";
    EXPECT_EQ(cache.read_file("plotly.index.json"), std::unexpected(CacheMiss::damaged));
    EXPECT_FALSE(fs::exists(dir.path / newer_name));
    EXPECT_EQ(cache.read_file("plotly.index.json"), std::unexpected(CacheMiss::absent));
    // A partial name, an empty one, a path and a hidden name all give a plain absent.
    for (const auto* file : {"index.json", "", "../plotly.index.json", ".plotly.index.json"}) {
        EXPECT_EQ(cache.read_file(file), std::unexpected(CacheMiss::absent)) << file;
    }
}

TEST(RuntimeCache, AcceptsOnlyDigestNamedPlainFiles) {
    const std::string digest = sha256_hex(wheel);
    // A valid name is 64 lower-case hex digits, a hyphen and a plain file name. Dropping the first
    // digit leaves 63, a leading E is upper case, and the 200 letters make 265 characters in
    // total.
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {digest + "-pyodide.asm.wasm", true},
        {digest + "-plotly-5.22.0-py3-none-any.whl", true},
        {digest + "-", false},
        {digest + "-../escape", false},
        {digest + "-a/b", false},
        {digest + "-.hidden", false},
        {digest + "-a b", false},
        {digest + "-a%2fb", false},
        {digest + "x", false},
        {digest.substr(1) + "-a.whl", false},
        {"E" + digest.substr(1) + "-a.whl", false},
        {digest + "-" + std::string(200, 'a'), false},
        {"../" + digest + "-a.whl", false},
    };
    TempDir dir;
    const RuntimeCache cache(dir.path);
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(RuntimeCache::valid_name(name), valid) << name;
        if (!valid) {
            // The digest is that of these very bytes, so for a name such as digest + "-a b" the
            // refusal comes from the name, not from a mismatch.
            EXPECT_FALSE(cache.store(name, wheel)) << name;
        }
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
}

TEST(RuntimeCache, RemovesEverything) {
    TempDir dir;
    const RuntimeCache cache(dir.path / "runtime");
    EXPECT_TRUE(cache.remove_all());  // nothing kept yet is no fault
    ASSERT_TRUE(cache.store(wheel_name, wheel));
    const std::string other = "other";
    // A different name after the digest, so this file joins the wheel instead of replacing it: 23
    // + 5 = 28 bytes.
    ASSERT_TRUE(cache.store(sha256_hex(other) + "-python_stdlib.zip", other));
    EXPECT_EQ(cache.size(), wheel.size() + other.size());

    EXPECT_TRUE(cache.remove_all());
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.read(wheel_name), std::unexpected(CacheMiss::absent));
}

TEST(RuntimeCache, FindsTheRequestedFileOnTheOriginOnly) {
    const struct {
        std::string_view uri;
        std::optional<std::string> name;
    } cases[] = {
        {"lumera://app/runtime-files/abc-x.whl", "abc-x.whl"},
        {"lumera://app/runtime-files/abc-x.whl?v=1#f", "abc-x.whl"},
        {"lumera://app/runtime-files/", ""},
        {"lumera://app/runtime-files", std::nullopt},
        {"lumera://app/assets/x.js", std::nullopt},
        {"lumera://application/runtime-files/abc-x.whl", std::nullopt},
        {"https://example.com/runtime-files/abc-x.whl", std::nullopt},
    };
    for (const auto& [uri, name] : cases) EXPECT_EQ(requested_runtime_file(uri, "lumera://app"), name) << uri;
}

}  // namespace
}  // namespace lumera::host
