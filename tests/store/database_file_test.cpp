#include "store/conversation_store.h"
#include "store/database_file.h"
#include "store/schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace lumera::store {
namespace {

using testing::bytes_of;
using testing::TempDir;

// Returns 0 when stat fails, so a missing file cannot pass for one with mode 0600.
unsigned mode_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

std::string pragma(Connection& db, const char* sql) { return db.text_of(sql).value(); }

TEST(DatabaseFile, AnEmptyFileGetsTheSchemaInWalModeForTheOwnerAlone) {
    TempDir dir;
    const auto path = dir.file("conversations.sqlite3");
    // The file exists beforehand with wider permissions, so the test shows that opening tightens
    // an existing file.
    std::ofstream(path).close();
    ::chmod(path.c_str(), 0644);

    auto opened = open_database(path);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_FALSE(opened->kept_aside);
    auto& db = opened->connection;
    // Relies on migrations() being in ascending order, with the newest version last.
    EXPECT_EQ(pragma(db, "PRAGMA user_version"), std::to_string(migrations().back().version));
    EXPECT_EQ(pragma(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma(db, "PRAGMA secure_delete"), "1");
    EXPECT_EQ(pragma(db, "PRAGMA synchronous"), "1");  // NORMAL
    // Writing a row makes sure the -wal and -shm files exist before their modes are checked.
    ASSERT_TRUE(db.execute("INSERT INTO settings VALUES ('a', 'b')"));
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_EQ(mode_of(path + suffix), 0600u) << suffix;
}

TEST(DatabaseFile, MigrationsRunInOrderFromTheStoredVersionAndANewerDatabaseIsRefused) {
    TempDir dir;
    auto db = Connection::open(dir.file("db")).value();
    const Migration first[] = {{1, "CREATE TABLE a (x TEXT)"}};
    ASSERT_TRUE(migrate(db, first));
    ASSERT_TRUE(db.execute("INSERT INTO a VALUES ('kept')"));

    // Step 1 must not run again (it would fail: the table exists); steps 2 and 3 build on it.
    const Migration later[] = {{1, "CREATE TABLE a (x TEXT)"},
                               {2, "ALTER TABLE a ADD COLUMN y TEXT DEFAULT 'two'"},
                               {3, "CREATE TABLE b (z TEXT)"}};
    ASSERT_TRUE(migrate(db, later));
    EXPECT_EQ(pragma(db, "PRAGMA user_version"), "3");
    // The old row survives and takes the new column's default: "kept" joined with "two".
    EXPECT_EQ(pragma(db, "SELECT x || y FROM a"), "kepttwo");

    // The file is at version 3 while this list ends at 1, so migrate must fail rather than treat
    // it as up to date.
    auto refused = migrate(db, first);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("version 3"), std::string::npos) << refused.error();
}

TEST(DatabaseFile, AFailingStepLeavesTheVersionItWasAt) {
    TempDir dir;
    auto db = Connection::open(dir.file("db")).value();
    // Step 2 fails because step 1 already made the table. Step 1 stays applied, so the version
    // ends at 1, not 0 or 2.
    const Migration steps[] = {{1, "CREATE TABLE a (x TEXT)"}, {2, "CREATE TABLE a (x TEXT)"}};
    EXPECT_FALSE(migrate(db, steps));
    EXPECT_EQ(pragma(db, "PRAGMA user_version"), "1");
}

// A file that is not a database at all, and a database whose pages were overwritten.
std::string not_a_database(const std::string&) { return std::string(8192, 'x'); }
// Returns the damaged bytes and leaves writing them to the caller. The store is closed first, so
// that its WAL content has moved into the main file before that is read.
std::string damaged_pages(const std::string& path) {
    {
        ConversationStore store(path);
        std::vector<Record> records;
        for (int i = 0; i < 200; ++i) records.push_back({"k" + std::to_string(i), 1.0 * i, "code", "\"x\""});
        EXPECT_TRUE(store.save({"c", "t", 1, records, {}}, 1));
    }
    auto bytes = bytes_of(path);
    // The first 4096 bytes, with the SQLite header, stay intact, so the file still looks like a
    // database. After that every seventh byte becomes the low byte of its offset: 0 at 4096, 7 at
    // 4103.
    for (std::size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i);
    return bytes;
}

TEST(DatabaseFile, ADamagedFileIsKeptAsideAndAFreshOneStarted) {
    for (auto damage : {not_a_database, damaged_pages}) {
        TempDir dir;
        const auto path = dir.file("conversations.sqlite3");
        const auto bytes = damage(path);
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the store opens. The WAL is then removed so that SQLite cannot replay good pages
        // over the damaged ones.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        ::unlink((path + "-wal").c_str());

        ConversationStore store(path);
        auto listing = store.list();
        ASSERT_TRUE(listing) << listing.error();
        EXPECT_TRUE(listing->conversations.empty());
        ASSERT_TRUE(listing->notice);
        const auto kept_at = listing->notice->find(path + ".damaged-");
        ASSERT_NE(kept_at, std::string::npos) << *listing->notice;
        // The end of the kept file's name is not known in advance, so it is cut from the notice,
        // from the path up to the semicolon.
        const auto kept = listing->notice->substr(kept_at, listing->notice->find(';') - kept_at);
        EXPECT_EQ(*listing->notice,
                  "The saved conversations could not be read. The damaged file was kept as " + kept +
                      "; a new one was started.");
        // The kept copy must match the damaged input byte for byte.
        EXPECT_EQ(bytes_of(kept), bytes);

        // Said once per run; the fresh file works.
        EXPECT_FALSE(store.list()->notice);
        ASSERT_TRUE(store.save({"new", "t", 1, {}, {}}, 5));
        EXPECT_EQ(store.list()->conversations.size(), 1u);
    }
}

}  // namespace
}  // namespace lumera::store
