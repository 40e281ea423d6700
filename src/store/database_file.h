#pragma once
// Opening the conversations' database file: private to the user, in WAL mode with secure
// deletion, checked, migrated. A damaged file is moved aside, never deleted, and a fresh one
// started in its place.

#include "store/sqlite.h"

#include <optional>
#include <string>

namespace lumera::store {

struct OpenedDatabase {
    Connection connection;
    std::optional<std::string> kept_aside;  // where a damaged file was moved, if one was
};

std::expected<OpenedDatabase, std::string> open_database(const std::string& path);

}  // namespace lumera::store
