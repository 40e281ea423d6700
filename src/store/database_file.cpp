#include "store/database_file.h"

#include "store/schema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace lumera::store {
namespace {

// Created (or narrowed) to the owner alone before SQLite opens it; SQLite gives its WAL and
// shared-memory files the database file's mode.
Status make_private_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected("cannot open " + path + ": " + std::strerror(errno));
    const bool narrowed = ::fchmod(fd, 0600) == 0;
    const int error = errno;
    ::close(fd);
    if (!narrowed) return std::unexpected("cannot make " + path + " private: " + std::strerror(error));
    return {};
}

struct Failure {
    std::string text;
    bool damaged;
};

std::expected<Connection, Failure> open_checked(const std::string& path) {
    if (auto made = make_private_file(path); !made) return std::unexpected(Failure{made.error(), false});
    auto connection = Connection::open(path);
    if (!connection) return std::unexpected(Failure{connection.error(), false});
    auto fail = [&connection](std::string text) {
        const int code = connection->last_code();
        return std::unexpected(Failure{std::move(text), code == SQLITE_NOTADB || code == SQLITE_CORRUPT});
    };
    // A deleted conversation's bytes are overwritten, in the database and in the WAL's copy
    // once checkpointed. NORMAL in WAL mode loses at most the last commits on power loss, never
    // the database's consistency.
    for (const char* pragma :
         {"PRAGMA secure_delete = ON", "PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 5000",
          "PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}) {
        if (auto done = connection->execute(pragma); !done) return fail(done.error());
    }
    auto check = connection->text_of("PRAGMA quick_check");
    if (!check) return fail(check.error());
    if (*check != "ok") return std::unexpected(Failure{"the integrity check failed: " + *check, true});
    if (auto migrated = migrate(*connection); !migrated) return fail(migrated.error());
    return std::move(*connection);
}

// "<path>.damaged-<UTC date and time>", with a count when that name is taken.
std::string aside_name(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::string name = path + ".damaged-" + stamp;
    std::error_code error;
    for (int count = 2; std::filesystem::exists(name, error); ++count) {
        name = path + ".damaged-" + stamp + "-" + std::to_string(count);
    }
    return name;
}

// The WAL goes with the file it belongs to; the shared-memory index is rebuilt from it.
std::expected<std::string, std::string> move_aside(const std::string& path) {
    const std::string kept = aside_name(path);
    if (std::rename(path.c_str(), kept.c_str()) != 0) {
        return std::unexpected("cannot move " + path + " aside: " + std::strerror(errno));
    }
    std::rename((path + "-wal").c_str(), (kept + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    return kept;
}

}  // namespace

std::expected<OpenedDatabase, std::string> open_database(const std::string& path) {
    auto opened = open_checked(path);
    if (opened) return OpenedDatabase{std::move(*opened), std::nullopt};
    if (!opened.error().damaged) return std::unexpected(opened.error().text);
    auto kept = move_aside(path);
    if (!kept) return std::unexpected(kept.error());
    auto fresh = open_checked(path);
    if (!fresh) return std::unexpected(fresh.error().text);
    return OpenedDatabase{std::move(*fresh), std::move(*kept)};
}

}  // namespace lumera::store
