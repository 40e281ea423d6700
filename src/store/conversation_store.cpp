/*
 * Each public call takes the mutex, gets the one connection from connection(), which opens it when
 * there is none yet, and runs prepared statements on it; the first failure ends the call with its
 * text. The private helpers take no lock, so they may run only inside a public call that holds it.
 * Saving is a single transaction in which the rows are written, outputs are dropped to meet the
 * size cap and the last opened conversation is noted. Both ways of deleting end in a checkpoint,
 * which has to come after the deletion is committed.
 */
#include "store/conversation_store.h"

#include <utility>

namespace lumera::store {
namespace {

// The row of the settings table that list() reads and set_last_opened() writes; both must use the
// same name.
constexpr std::string_view last_opened_name = "lastOpened";

// Bytes a record takes, as the size cap counts them.
std::int64_t size_of(const Record& record) {
    // Position is not counted. Key "a1" with kind "output" and the 16-byte not_kept_body comes to
    // 2 + 6 + 16 = 24.
    return static_cast<std::int64_t>(record.key.size() + record.kind.size() + record.body.size());
}

// An aggregate without GROUP BY answers exactly one row, and coalesce turns the null sum of a
// conversation without records into 0, so only a failed step needs handling before the column is
// read.
std::expected<std::int64_t, std::string> stored_size(Connection& db, const std::string& id) {
    auto sum = db.prepare("SELECT coalesce(sum(size), 0) FROM records WHERE conversation = ?1");
    if (!sum) return std::unexpected(sum.error());
    auto row = sum->bind(1, id).step();
    if (!row) return std::unexpected(row.error());
    return sum->integer(0);
}

}  // namespace

std::string damaged_notice(const std::string& kept) {
    return "The saved conversations could not be read. The damaged file was kept as " + kept +
           "; a new one was started.";
}

// Touches no file; the path is first used when connection() runs.
ConversationStore::ConversationStore(std::string path, std::int64_t size_cap)
    : path_(std::move(path)), size_cap_(size_cap) {}

// The caller must hold mutex_. The pointer leads into connection_ and stays good as long as the
// store does. A failed open leaves connection_ empty, so the next call tries again.
std::expected<Connection*, std::string> ConversationStore::connection() {
    if (connection_) return &*connection_;
    auto opened = open_database(path_);
    if (!opened) return std::unexpected(opened.error());
    // Held here because the open may happen in any call, while only list() has a place to report
    // it.
    if (opened->kept_aside) notice_ = damaged_notice(*opened->kept_aside);
    connection_.emplace(std::move(opened->connection));
    return &*connection_;
}

Status ConversationStore::open() {
    std::lock_guard lock(mutex_);
    auto db = connection();
    if (!db) return std::unexpected(db.error());
    return {};
}

std::expected<Listing, std::string> ConversationStore::list(const ListPage& page) {
    std::lock_guard lock(mutex_);
    auto db = connection();
    if (!db) return std::unexpected(db.error());
    Listing listing;
    // Both walk conversations_by_updated (which holds the rowid) backwards and stop after one
    // row past the page, the row that says more follow.
    auto rows = (*db)->prepare(page.after ? "SELECT rowid, id, title, questions, updated FROM conversations "
                                            "WHERE (updated, rowid) < (?1, ?2) "
                                            "ORDER BY updated DESC, rowid DESC LIMIT ?3"
                                          : "SELECT rowid, id, title, questions, updated FROM conversations "
                                            "ORDER BY updated DESC, rowid DESC LIMIT ?3");
    if (!rows) return std::unexpected(rows.error());
    // Both texts number the limit ?3, so it is bound at the same index whether or not there is a
    // cursor in ?1 and ?2.
    if (page.after) rows->bind(1, page.after->updated).bind(2, page.after->rowid);
    rows->bind(3, page.limit + 1);
    std::optional<ListCursor> shown_last;
    for (;;) {
        auto row = rows->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        // Tested before the row is added: with a limit of 10, the eleventh row is never shown and
        // only proves that more follow. The cursor handed out is that of the tenth row, and as the
        // query asks for rows strictly below it, the next page begins with the eleventh.
        if (std::cmp_equal(listing.conversations.size(), page.limit)) {
            listing.next = shown_last;
            break;
        }
        shown_last = ListCursor{rows->integer(4), rows->integer(0)};
        // The texts are views into the statement's current row, so they are copied before the next
        // step.
        listing.conversations.push_back(
            {std::string(rows->text(1)), std::string(rows->text(2)), rows->integer(3), rows->integer(4)});
    }
    // remove() leaves the setting behind, so an id whose conversation is gone is filtered out here
    // and last_opened stays empty.
    auto last = (*db)->prepare(
        "SELECT value FROM settings WHERE name = ?1 AND value IN (SELECT id FROM conversations)");
    if (!last) return std::unexpected(last.error());
    auto found = last->bind(1, last_opened_name).step();
    if (!found) return std::unexpected(found.error());
    if (*found) listing.last_opened = std::string(last->text(0));
    // Taken only after the last step that can fail, so a failed listing keeps the notice for the
    // next one.
    listing.notice = std::exchange(notice_, std::nullopt);
    return listing;
}

std::expected<Conversation, std::string> ConversationStore::load(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto db = connection();
    if (!db) return std::unexpected(db.error());
    auto head = (*db)->prepare("SELECT title, questions, updated FROM conversations WHERE id = ?1");
    if (!head) return std::unexpected(head.error());
    auto found = head->bind(1, id).step();
    if (!found) return std::unexpected(found.error());
    // Returns before set_last_opened(), so an unknown id does not replace the remembered one.
    if (!*found) return std::unexpected("No saved conversation " + id + ".");
    Conversation conversation{{id, std::string(head->text(0)), head->integer(1), head->integer(2)}, {}};

    // A damaged file's body may be anything: what is not JSON is read as null.
    auto rows = (*db)->prepare(
        "SELECT key, position, kind, CASE WHEN json_valid(body) THEN body ELSE 'null' END FROM records "
        "WHERE conversation = ?1 ORDER BY position, rowid");
    if (!rows) return std::unexpected(rows.error());
    // Records that share a position come in rowid order, which keeps their sequence the same from
    // one load to the next.
    rows->bind(1, id);
    for (;;) {
        auto row = rows->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        conversation.records.push_back({std::string(rows->text(0)), rows->real(1), std::string(rows->text(2)),
                                        std::string(rows->text(3))});
    }
    // Done last, so a conversation that could not be read in full does not become the last opened.
    if (auto set = set_last_opened(id); !set) return std::unexpected(set.error());
    return conversation;
}

std::expected<std::vector<std::string>, std::string> ConversationStore::save(const Changes& changes,
                                                                             std::int64_t now) {
    std::lock_guard lock(mutex_);
    auto db = connection();
    if (!db) return std::unexpected(db.error());
    // Every early return below leaves the transaction uncommitted, and its destructor rolls back
    // what was written so far.
    auto transaction = Transaction::begin(**db);
    if (!transaction) return std::unexpected(transaction.error());

    // The conversation goes in before the records that refer to it, as foreign keys are enforced.
    // An existing row is updated in place: replacing it would delete it first, taking its records
    // along, and could change the rowid that list cursors rely on.
    auto head = (*db)->prepare(
        "INSERT INTO conversations (id, title, questions, updated) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (id) DO UPDATE SET title = excluded.title, questions = excluded.questions, "
        "updated = excluded.updated");
    if (!head) return std::unexpected(head.error());
    if (auto done =
            head->bind(1, changes.id).bind(2, changes.title).bind(3, changes.questions).bind(4, now).run();
        !done) {
        return std::unexpected(done.error());
    }

    auto put = (*db)->prepare(
        "INSERT INTO records (conversation, key, position, kind, body, size) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
        "ON CONFLICT (conversation, key) DO UPDATE SET position = excluded.position, kind = excluded.kind, "
        "body = excluded.body, size = excluded.size");
    if (!put) return std::unexpected(put.error());
    for (const auto& record : changes.put) {
        // run() clears the bindings after each record, so all six are bound anew every time round,
        // the conversation's id included.
        put->bind(1, changes.id).bind(2, record.key).bind(3, record.position).bind(4, record.kind);
        if (auto done = put->bind(5, record.body).bind(6, size_of(record)).run(); !done) {
            return std::unexpected(done.error());
        }
    }

    auto remove = (*db)->prepare("DELETE FROM records WHERE conversation = ?1 AND key = ?2");
    if (!remove) return std::unexpected(remove.error());
    // Removal follows the upserts, so a key named in both lists ends up removed. A key that is not
    // stored deletes no row and is no failure.
    for (const auto& key : changes.remove) {
        if (auto done = remove->bind(1, changes.id).bind(2, key).run(); !done) {
            return std::unexpected(done.error());
        }
    }

    // Measured after both loops, so the total is that of the conversation as it will be committed,
    // and within the transaction, so an oversized state is not committed first and trimmed later.
    auto dropped = drop_outputs(changes.id);
    if (!dropped) return std::unexpected(dropped.error());
    if (auto set = set_last_opened(changes.id); !set) return std::unexpected(set.error());
    if (auto done = transaction->commit(); !done) return std::unexpected(done.error());
    return dropped;
}

// The largest outputs give way first; text and code are always kept, even over the cap.
std::expected<std::vector<std::string>, std::string> ConversationStore::drop_outputs(const std::string& id) {
    // Used without a check: save() has already opened the connection and holds the lock.
    auto& db = *connection_;
    auto total = stored_size(db, id);
    if (!total) return std::unexpected(total.error());
    std::vector<std::string> dropped;
    if (*total <= size_cap_) return dropped;

    // Outputs already replaced are left out, since replacing them again would free nothing and
    // report their keys a second time.
    auto outputs = db.prepare(
        "SELECT key, size FROM records WHERE conversation = ?1 AND kind = 'output' AND body <> ?2 "
        "ORDER BY size DESC");
    if (!outputs) return std::unexpected(outputs.error());
    outputs->bind(1, id).bind(2, not_kept_body);
    // The keys are collected before any update, because changing rows of a table while a query
    // still walks it can affect what the query returns.
    std::vector<std::pair<std::string, std::int64_t>> candidates;
    for (;;) {
        auto row = outputs->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        candidates.emplace_back(std::string(outputs->text(0)), outputs->integer(1));
    }

    auto replace = db.prepare("UPDATE records SET body = ?1, size = ?2 WHERE conversation = ?3 AND key = ?4");
    if (!replace) return std::unexpected(replace.error());
    for (const auto& [key, size] : candidates) {
        // With a cap of 100, a total of 130 and outputs of 60 (key "a1") and 30, the first shrinks
        // to 24 and the total to 130 - (60 - 24) = 94, so the second is kept. When the candidates
        // run out first, the total may stay above the cap.
        if (*total <= size_cap_) break;
        const auto kept = size_of({key, 0, "output", std::string(not_kept_body)});
        if (auto done = replace->bind(1, not_kept_body).bind(2, kept).bind(3, id).bind(4, key).run(); !done) {
            return std::unexpected(done.error());
        }
        *total -= size - kept;
        dropped.push_back(key);
    }
    return dropped;
}

// Opens no transaction of its own: in save() it commits or rolls back with the rest, in load() it
// takes effect by itself.
Status ConversationStore::set_last_opened(const std::string& id) {
    auto set = connection_->prepare(
        "INSERT INTO settings (name, value) VALUES (?1, ?2) ON CONFLICT (name) DO UPDATE SET value = "
        "excluded.value");
    if (!set) return std::unexpected(set.error());
    return set->bind(1, last_opened_name).bind(2, id).run();
}

Status ConversationStore::remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto db = connection();
    if (!db) return std::unexpected(db.error());
    // The records go with their conversation (ON DELETE CASCADE).
    auto remove = (*db)->prepare("DELETE FROM conversations WHERE id = ?1");
    if (!remove) return std::unexpected(remove.error());
    // An unknown id deletes nothing and still goes on to the checkpoint, so a call that failed
    // there as busy can simply be repeated.
    if (auto done = remove->bind(1, id).run(); !done) return done;
    return checkpoint();
}

Status ConversationStore::remove_all() {
    std::lock_guard lock(mutex_);
    auto db = connection();
    if (!db) return std::unexpected(db.error());
    // All three tables are emptied together or not at all. The settings go too, so no last opened
    // id survives.
    auto transaction = Transaction::begin(**db);
    if (!transaction) return std::unexpected(transaction.error());
    for (const char* sql : {"DELETE FROM records", "DELETE FROM conversations", "DELETE FROM settings"}) {
        if (auto done = (*db)->execute(sql); !done) return done;
    }
    if (auto done = transaction->commit(); !done) return done;
    // Only after the commit, as SQLite refuses a checkpoint while the same connection has a write
    // transaction open.
    return checkpoint();
}

// Copies the WAL's pages into the database (where secure deletion has zeroed the freed ones)
// and truncates the WAL, so no copy of deleted text stays in it.
Status ConversationStore::checkpoint() {
    auto busy = connection_->text_of("PRAGMA wal_checkpoint(TRUNCATE)");
    if (!busy) return std::unexpected(busy.error());
    if (*busy != "0") return std::unexpected(std::string("the database is busy; try again"));
    return {};
}

}  // namespace lumera::store
