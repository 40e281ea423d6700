#pragma once
// The store's schema, versioned in the database itself (SQLite's user_version): every step
// from an empty file up to the current version runs in order, each in its own transaction.

#include "store/sqlite.h"

#include <span>

namespace lumera::store {

struct Migration {
    int version;      // the version the database has once the step ran
    const char* sql;  // constant SQL
};

// The steps of this build, in order; version 1 is the first schema.
std::span<const Migration> migrations();

// Brings the database up to the last step's version. A database from a newer build (a higher
// version than any known step) is refused rather than written in a form it does not expect.
Status migrate(Connection& connection, std::span<const Migration> steps = migrations());

}  // namespace lumera::store
