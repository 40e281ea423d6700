/*
 * Defines the database's tables as numbered migrations and brings a connection's database up to
 * the newest one. The number reached is kept in the file as SQLite's user_version, which decides
 * the steps still to run.
 */
#include "store/schema.h"

#include <array>
#include <string>

namespace lumera::store {
namespace {

// Each record keeps its byte size, so a conversation's stored size is a sum over an index
// rather than a scan of its bodies.
constexpr std::array<Migration, 1> steps{{
    {1,
     "CREATE TABLE conversations ("
     "  id TEXT PRIMARY KEY NOT NULL,"
     "  title TEXT NOT NULL,"
     "  questions INTEGER NOT NULL,"
     "  updated INTEGER NOT NULL);"
     "CREATE INDEX conversations_by_updated ON conversations (updated);"
     "CREATE TABLE records ("
     "  conversation TEXT NOT NULL REFERENCES conversations (id) ON DELETE CASCADE,"
     "  key TEXT NOT NULL,"
     "  position REAL NOT NULL,"
     "  kind TEXT NOT NULL,"
     "  body TEXT NOT NULL,"
     "  size INTEGER NOT NULL,"
     "  PRIMARY KEY (conversation, key));"
     "CREATE TABLE settings (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"},
}};

// SQLite reports 0 for a database that never had a version set, so a new file gets every step.
std::expected<int, std::string> version_of(Connection& connection) {
    auto text = connection.text_of("PRAGMA user_version");
    if (!text) return std::unexpected(text.error());
    return std::stoi(*text);
}

}  // namespace

std::span<const Migration> migrations() { return steps; }

// The parameter hides the array of the same name, so only the steps passed in count.
Status migrate(Connection& connection, std::span<const Migration> steps) {
    auto version = version_of(connection);
    if (!version) return std::unexpected(version.error());
    // Reads the last entry as the newest, so steps must be in ascending order.
    const int newest = steps.empty() ? 0 : steps.back().version;
    if (*version > newest) {
        return std::unexpected("the database has version " + std::to_string(*version) +
                               ", newer than this version of the app knows (" + std::to_string(newest) + ")");
    }
    for (const auto& step : steps) {
        if (step.version <= *version) continue;
        // Each step commits together with its version number, so a later failure leaves the file
        // at the last completed step and the next run resumes there.
        auto transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error());
        if (auto done = connection.execute(step.sql); !done) return done;
        // A pragma takes no bound parameters; the version is the program's own number.
        const std::string set = "PRAGMA user_version = " + std::to_string(step.version);
        if (auto done = connection.execute(set.c_str()); !done) return done;
        if (auto done = transaction->commit(); !done) return done;
    }
    return {};
}

}  // namespace lumera::store
