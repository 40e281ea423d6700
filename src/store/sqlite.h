#pragma once
// A thin owner of one SQLite connection and its prepared statements. Every value reaches SQL
// through a bound parameter; the only SQL texts are the program's own constants.

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace lumera::store {

using Status = std::expected<void, std::string>;

class Statement;

class Connection {
public:
    // Opens (creating if missing) the database at `path`, read-write.
    static std::expected<Connection, std::string> open(const std::string& path);

    // Runs constant SQL without results (pragmas, schema, transactions).
    Status execute(const char* sql);
    std::expected<Statement, std::string> prepare(std::string_view sql);
    // The first column of the first row of constant SQL, as text (pragmas that answer).
    std::expected<std::string, std::string> text_of(const char* sql);

    std::string last_error() const;
    // The primary result code of the last failure (SQLITE_NOTADB, SQLITE_CORRUPT, ...).
    int last_code() const;
    sqlite3* handle() const { return db_.get(); }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    explicit Connection(sqlite3* db) : db_(db) {}
    std::unique_ptr<sqlite3, Close> db_;
};

class Statement {
public:
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bind(int index, double number);

    // True while a row is ready; false when done. Failures end as an error.
    std::expected<bool, std::string> step();
    // Steps to the end, for statements that return nothing.
    Status run();
    // Ready for another use with new parameters.
    void reset();

    std::string_view text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;

private:
    friend class Connection;
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    std::unique_ptr<sqlite3_stmt, Finalize> statement_;
};

// Runs the statements between begin and a commit; anything left open rolls back on destruction.
class Transaction {
public:
    static std::expected<Transaction, std::string> begin(Connection& connection);
    Status commit();
    ~Transaction();
    Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

}  // namespace lumera::store
