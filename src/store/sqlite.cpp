/*
 * Wraps SQLite's C calls so that handles are freed by their owners and failures come back as text.
 * A Connection prepares Statements, whose values are bound from index 1, stepped through row by
 * row and read by column from 0. A Transaction borrows the Connection and must not outlive it.
 */
#include "store/sqlite.h"

#include <utility>

namespace lumera::store {
namespace {

// SQLite leaves the handle null when it could not allocate one, and then there is nothing to ask
// for a message.
std::string failure(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

}  // namespace

std::expected<Connection, std::string> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, so callers must not use it from
    // two threads at once; ConversationStore's mutex sees to that.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // Owned before the result is checked, because a failed open usually still yields a handle that
    // must be closed and that holds the message.
    Connection connection(db);
    if (code != SQLITE_OK) return std::unexpected(failure(db));
    sqlite3_extended_result_codes(db, 1);
    return connection;
}

Status Connection::execute(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return std::unexpected(last_error());
    }
    return {};
}

std::expected<Statement, std::string> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed, so the view needs no terminating zero. Only the first statement in the
    // text is compiled.
    if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        return std::unexpected(last_error());
    }
    return Statement(statement);
}

std::expected<std::string, std::string> Connection::text_of(const char* sql) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    // No row gives an empty text, not an error.
    if (!*row) return std::string();
    return std::string(statement->text(0));
}

std::string Connection::last_error() const { return failure(db_.get()); }

// Extended codes keep the primary one in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
// SQLITE_CORRUPT. Read it before another call on the connection changes it.
int Connection::last_code() const { return sqlite3_errcode(db_.get()) & 0xff; }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary may be bound.
    sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_.get(), index, number);
    return *this;
}

Statement& Statement::bind(int index, double number) {
    sqlite3_bind_double(statement_.get(), index, number);
    return *this;
}

std::expected<bool, std::string> Statement::step() {
    const int code = sqlite3_step(statement_.get());
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    return std::unexpected(failure(sqlite3_db_handle(statement_.get())));
}

Status Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) {
            reset();
            return std::unexpected(row.error());
        }
        if (!*row) break;
    }
    reset();
    return {};
}

void Statement::reset() {
    sqlite3_reset(statement_.get());
    // A reset alone keeps the old values; clearing makes a parameter that is not bound again NULL
    // instead of a leftover.
    sqlite3_clear_bindings(statement_.get());
}

std::string_view Statement::text(int column) const {
    // The text is fetched before its size, since fetching may convert the value and change its
    // length. NULL reads as empty. The view ends with the next step, reset or the statement
    // itself.
    const auto* bytes = sqlite3_column_text(statement_.get(), column);
    const int size = sqlite3_column_bytes(statement_.get(), column);
    if (bytes == nullptr) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_.get(), column); }

std::expected<Transaction, std::string> Transaction::begin(Connection& connection) {
    // IMMEDIATE takes the write lock up front, so a competing writer is met here and not halfway
    // through the changes.
    if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    return Transaction(connection);
}

Status Transaction::commit() {
    // Clearing the pointer keeps the destructor from rolling back. It also means commit() may be
    // called only once.
    auto* connection = std::exchange(connection_, nullptr);
    return connection->execute("COMMIT");
}

Transaction::~Transaction() {
    // Null after a commit or a move, so only the object that still holds the transaction rolls it
    // back.
    if (connection_ != nullptr) (void)connection_->execute("ROLLBACK");
}

}  // namespace lumera::store
