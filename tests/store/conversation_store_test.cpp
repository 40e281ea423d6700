#include "store/conversation_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace lumera::store {
namespace {

using testing::bytes_of;
using testing::TempDir;

// Keeps the listing's order, so comparing the result checks sorting as well as membership.
std::vector<std::string> ids(const Listing& listing) {
    std::vector<std::string> out;
    for (const auto& summary : listing.conversations) out.push_back(summary.id);
    return out;
}

std::vector<std::string> keys(const Conversation& conversation) {
    std::vector<std::string> out;
    for (const auto& record : conversation.records) out.push_back(record.key);
    return out;
}

TEST(ConversationStore, SavesIncrementallyAndListsNewestFirst) {
    TempDir dir;
    ConversationStore store(dir.file("db"));
    EXPECT_TRUE(store.list()->conversations.empty());
    EXPECT_FALSE(store.list()->last_opened);

    // The fields are id, title, question count, changed records and removed keys; the time is a
    // separate argument. A record is key, position, kind and body, so c1 at 1 sorts before q1 at 2
    // although it is given second.
    ASSERT_TRUE(
        store.save({"a", "First", 1, {{"q1", 2, "question", R"("why")"}, {"c1", 1, "code", "1"}}, {}}, 100));
    ASSERT_TRUE(store.save({"b", "Second", 0, {}, {}}, 200));
    // A later change to "a": upsert by key, a new record, a removal (and an unknown key to remove).
    ASSERT_TRUE(store.save(
        {"a", "First!", 2, {{"c1", 3, "code", "2"}, {"o1", 1.5, "output", "{}"}}, {"q1", "zz"}}, 300));

    auto listing = store.list().value();
    // "a" leads because its second save at 300 is newer than "b" at 200.
    EXPECT_EQ(ids(listing), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(listing.conversations[0].title, "First!");
    EXPECT_EQ(listing.conversations[0].questions, 2);
    EXPECT_EQ(listing.conversations[0].updated, 300);
    EXPECT_EQ(listing.last_opened, "a");

    auto a = store.load("a").value();
    // Records come back by position. With q1 removed, o1 at 1.5 now precedes c1, which the upsert
    // moved from 1 to 3.
    EXPECT_EQ(keys(a), (std::vector<std::string>{"o1", "c1"}));
    EXPECT_EQ(a.records[1].body, "2");
    EXPECT_EQ(a.records[0].kind, "output");

    // Loading alone counts as opening: "b" becomes the last opened although "a" was saved later.
    ASSERT_TRUE(store.load("b"));
    EXPECT_EQ(store.list()->last_opened, "b");
    auto missing = store.load("nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No saved conversation nope.");

    ASSERT_TRUE(store.remove("b"));
    // Removing an id that was never saved still succeeds.
    ASSERT_TRUE(store.remove("never"));
    listing = store.list().value();
    EXPECT_EQ(ids(listing), (std::vector<std::string>{"a"}));
    EXPECT_FALSE(listing.last_opened);  // the last opened was deleted
    EXPECT_FALSE(store.load("b"));
}

TEST(ConversationStore, KeepsEverythingAcrossReopening) {
    TempDir dir;
    {
        // The inner scope destroys this store before the next one opens the same path, so what is
        // read later must have come from disk.
        ConversationStore store(dir.file("db"));
        ASSERT_TRUE(store.save({"a", "T", 1, {{"k", 0, "code", R"({"x":[1,2]})"}}, {}}, 7));
    }
    ConversationStore store(dir.file("db"));
    EXPECT_EQ(store.list()->last_opened, "a");
    EXPECT_EQ(store.load("a")->records.at(0).body, R"({"x":[1,2]})");
}

// Every page walked with `limit`, in order, and how many pages it took (a cursor that never
// ends stops at 100).
std::pair<std::vector<std::string>, int> walk(ConversationStore& store, std::int64_t limit) {
    std::vector<std::string> out;
    int pages = 0;
    std::optional<ListCursor> after;
    do {
        auto page = store.list({limit, after}).value();
        EXPECT_LE(static_cast<std::int64_t>(page.conversations.size()), limit);
        for (const auto& id : ids(page)) out.push_back(id);
        after = page.next;
        ++pages;
    } while (after && pages < 100);
    return {out, pages};
}

TEST(ConversationStore, PagesWalkNewestFirstWithEqualTimesInSavingOrder) {
    TempDir dir;
    ConversationStore store(dir.file("db"));
    EXPECT_TRUE(store.list({1, {}})->conversations.empty());
    EXPECT_FALSE(store.list({1, {}})->next);

    // Equal times come newest saved first (rowid), so a page boundary between them is stable.
    const std::pair<const char*, std::int64_t> saved[] = {{"a", 100}, {"b", 100}, {"c", 100}, {"d", 200},
                                                          {"e", 300}, {"f", 300}, {"g", 50}};
    for (const auto& [id, time] : saved) ASSERT_TRUE(store.save({id, id, 0, {}, {}}, time));
    const std::vector<std::string> order{"f", "e", "d", "c", "b", "a", "g"};

    // Limits at 1, around the count (a full last page says no more) and at the bound.
    for (const auto& [limit, pages] : std::vector<std::pair<std::int64_t, int>>{
             {1, 7}, {2, 4}, {3, 3}, {6, 2}, {7, 1}, {8, 1}, {max_page_size, 1}}) {
        EXPECT_EQ(walk(store, limit), std::make_pair(order, pages)) << "limit " << limit;
    }
    EXPECT_EQ(ids(store.list().value()), order);
}

// The cursor names a place, not an entry: what changes between two pages shifts nothing.
TEST(ConversationStore, APageContinuesAfterTheLastShownWhateverChangedMeanwhile) {
    TempDir dir;
    ConversationStore store(dir.file("db"));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(store.save({"c" + std::to_string(i), "t", 0, {}, {}}, 10 + i));
    const auto first = store.list({2, {}}).value();
    ASSERT_EQ(ids(first), (std::vector<std::string>{"c5", "c4"}));

    ASSERT_TRUE(store.save({"c4", "t", 1, {}, {}}, 100));  // the last shown moves to the top
    ASSERT_TRUE(store.save({"new", "t", 0, {}, {}}, 101));
    ASSERT_TRUE(store.remove("c2"));
    const auto second = store.list({2, first.next}).value();
    EXPECT_EQ(ids(second), (std::vector<std::string>{"c3", "c1"}));
    const auto last = store.list({2, second.next}).value();
    EXPECT_EQ(ids(last), std::vector<std::string>{"c0"});
    EXPECT_FALSE(last.next);
}

// At start the page reopens the last opened one from a one-entry page, wherever it sits.
TEST(ConversationStore, TheLastOpenedIsNamedWhenItIsNotOnThePage) {
    TempDir dir;
    ConversationStore store(dir.file("db"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.save({"c" + std::to_string(i), "t", 0, {}, {}}, i));
    ASSERT_TRUE(store.load("c0"));
    const auto page = store.list({1, {}}).value();
    EXPECT_EQ(ids(page), std::vector<std::string>{"c2"});
    EXPECT_EQ(page.last_opened, "c0");
}

// The text a deleted conversation held is found nowhere in the files it leaves.
TEST(ConversationStore, DeletedTextLeavesNoBytesInTheDatabaseOrItsWal) {
    const std::string marker = "SECRET-MARKER-";
    auto save_marked = [&marker](ConversationStore& store, const std::string& id) {
        std::vector<Record> records;
        // Small records on shared pages and one large enough to spill onto overflow pages.
        for (int i = 0; i < 20; ++i)
            records.push_back({"k" + std::to_string(i), 1.0 * i, "text", marker + id});
        // The marker sits at the end of the long body, and the title holds it too, so the search
        // covers more than the short records.
        records.push_back({"big", 99, "output", std::string(20000, 'z') + marker + id});
        ASSERT_TRUE(store.save({id, marker + id, 1, records, {}}, 1));
    };
    for (const bool all : {false, true}) {
        TempDir dir;
        const auto path = dir.file("db");
        // The store stays alive while the files are read, because SQLite normally deletes the WAL
        // when the last connection closes.
        ConversationStore store(path);
        save_marked(store, "gone");
        ASSERT_TRUE(store.save({"stays", "kept", 1, {{"k", 0, "text", "\"kept text\""}}, {}}, 2));
        // Proves the text really was in the WAL before deletion; without this the search below
        // could pass for nothing.
        ASSERT_NE(bytes_of(path + "-wal").find(marker + "gone"), std::string::npos);

        ASSERT_TRUE(all ? store.remove_all() : store.remove("gone"));
        // bytes_of gives an empty string for a file that does not exist, so an absent one counts
        // as holding no marker.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_EQ(bytes_of(path + suffix).find(marker), std::string::npos) << suffix << " all=" << all;
        }
        EXPECT_EQ(store.list()->conversations.size(), all ? 0u : 1u);
    }
}

TEST(ConversationStore, PastTheCapTheLargestOutputsAreDroppedAndTextKept) {
    TempDir dir;
    ConversationStore store(dir.file("db"), 1000);
    // The quotes add two bytes, so body(600) is 602 long. Counting bodies alone, the second save
    // brings the total to 1610; dropping 602 leaves 1008, still over 1000, so the 402 must go too.
    auto body = [](std::size_t size) { return "\"" + std::string(size, 'o') + "\""; };
    ASSERT_TRUE(
        store.save({"a", "t", 1, {{"code", 0, "code", body(100)}, {"small", 1, "output", body(200)}}, {}}, 1)
            ->empty());
    // Now over: the 600 goes first, then the 400, which brings it under; the 200 stays.
    auto dropped = store.save(
        {"a",
         "t",
         2,
         {{"big", 2, "output", body(600)}, {"mid", 3, "output", body(400)}, {"text", 4, "answer", body(300)}},
         {}},
        2);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, (std::vector<std::string>{"big", "mid"}));
    // A dropped record keeps its key and only its body is replaced, so it can still be looked up.
    // Pass only saved keys, since the result of find is dereferenced directly.
    auto body_of = [&store](const std::string& key) {
        const auto records = store.load("a")->records;
        return std::ranges::find(records, key, &Record::key)->body;
    };
    EXPECT_EQ(body_of("big"), not_kept_body);
    EXPECT_EQ(body_of("mid"), not_kept_body);
    EXPECT_EQ(body_of("small"), body(200));
    // An empty save reports nothing: outputs dropped earlier are not listed again.
    EXPECT_EQ(store.save({"a", "t", 2, {}, {}}, 3).value(), std::vector<std::string>{});

    // Text alone past the cap: every output goes, the text and code stay, and only what was
    // dropped now is listed.
    EXPECT_EQ(store.save({"a", "t", 3, {{"more", 5, "answer", body(900)}}, {}}, 4).value(),
              std::vector<std::string>{"small"});
    EXPECT_EQ(body_of("small"), not_kept_body);
    EXPECT_EQ(body_of("more"), body(900));
    EXPECT_EQ(body_of("code"), body(100));
}

// A writer killed mid-save: the database opens cleanly with every change it had committed.
TEST(ConversationStore, AKilledWriterLosesAtMostTheChangeBeingWritten) {
    TempDir dir;
    const auto path = dir.file("db");
    // The child writes each index here only after its save has returned, so a number read by the
    // parent stands for a finished save.
    int acknowledged[2];
    ASSERT_EQ(::pipe(acknowledged), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(acknowledged[0]);
        // Opened after the fork, since an SQLite connection must not be carried into a child
        // process. The loop ends only by _exit or the kill, so the child never runs on into the
        // rest of the test.
        ConversationStore store(path);
        for (int i = 0;; ++i) {
            const std::string key = "k" + std::to_string(i);
            if (!store.save(
                    {"a", "t", i, {{key, 1.0 * i, "output", "\"" + std::string(5000, 'x') + "\""}}, {}}, i)) {
                ::_exit(1);
            }
            if (::write(acknowledged[1], &i, sizeof i) != sizeof i) ::_exit(1);
        }
    }
    ::close(acknowledged[1]);
    // The parent's own write end has to be closed by now, or the draining loop after the kill
    // would never see end of file.
    int last = -1;
    // Waits for index 300 so that the kill hits a writer in full flow; a child that exits early
    // ends the loop through a short read.
    for (int got = 0; last < 300 && ::read(acknowledged[0], &got, sizeof got) == sizeof got;) last = got;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Acknowledgements already in the pipe are committed too.
    for (int got = 0; ::read(acknowledged[0], &got, sizeof got) == sizeof got;) last = got;
    ::close(acknowledged[0]);
    ASSERT_GE(last, 300);

    ConversationStore store(path);
    auto listing = store.list();
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_FALSE(listing->notice);
    auto a = store.load("a").value();
    // Indexes start at 0, so last = 300 means at least 301 records. One more is allowed, as the
    // child may die between committing a save and acknowledging it.
    ASSERT_GE(a.records.size(), static_cast<std::size_t>(last + 1));
    EXPECT_LE(a.records.size(), static_cast<std::size_t>(last + 2));
    for (int i = 0; i <= last; ++i) EXPECT_EQ(a.records[i].key, "k" + std::to_string(i));
}

}  // namespace
}  // namespace lumera::store
