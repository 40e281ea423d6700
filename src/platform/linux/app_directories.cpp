/*
 * Works out where the application's data and cache belong and creates such directories privately.
 * The environment is read in one function and passed to the next as a plain struct, so the choice
 * of location depends on its arguments alone. Locating creates nothing; make_private_directory is
 * a separate step.
 */
#include "platform/app_directories.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumera::platform {
namespace {

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// An absolute XDG value wins outright, so a missing home is an error only for a location that
// needs the fallback.
std::expected<std::string, std::string> base(const char* xdg, const char* home, std::string_view fallback) {
    if (absolute(xdg)) return std::string(xdg);
    if (home == nullptr) {
        return std::unexpected(
            std::string("no home directory: HOME is not set and the password database names none"));
    }
    return std::string(home) + "/" + std::string(fallback);
}

// Reads errno, so call it straight after the failed system call, before another call can overwrite
// it.
std::string failure(std::string_view what, const std::string& path) {
    return "cannot " + std::string(what) + " " + path + ": " + std::strerror(errno);
}

}  // namespace

DirectoryEnvironment current_directory_environment() {
    DirectoryEnvironment environment{std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CACHE_HOME"),
                                     std::getenv("HOME"), nullptr};
    // The entry's strings live in a static buffer of getpwuid, read once at start-up.
    if (const passwd* account = getpwuid(getuid())) environment.account_home = account->pw_dir;
    return environment;
}

std::expected<AppDirectories, std::string> locate_app_directories(std::string_view name,
                                                                  const DirectoryEnvironment& environment) {
    // A relative HOME counts as unset, and the password database's home is then tried by the same
    // test.
    const char* home = absolute(environment.home)           ? environment.home
                       : absolute(environment.account_home) ? environment.account_home
                                                            : nullptr;
    auto data = base(environment.xdg_data_home, home, ".local/share");
    if (!data) return std::unexpected(data.error());
    auto cache = base(environment.xdg_cache_home, home, ".cache");
    if (!cache) return std::unexpected(cache.error());
    return AppDirectories{*data + "/" + std::string(name), *cache + "/" + std::string(name)};
}

// For "/a/b/c" the loop creates "/a" and "/a/b", and the code after it creates "/a/b/c". The
// search starts at 1 to skip the root's slash.
std::expected<void, std::string> make_private_directory(const std::string& path) {
    // Parents first; the XDG rules ask for 0700 on the ones created here too.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        // An existing parent is accepted with its mode unchanged. If it is really a file, the next
        // mkdir below it fails and reports that.
        if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected(failure("create", parent));
        }
    }
    if (mkdir(path.c_str(), 0700) != 0) {
        if (errno != EEXIST) return std::unexpected(failure("create", path));
        // EEXIST does not say what exists, so the type is checked before the mode is changed.
        struct stat found {};
        if (stat(path.c_str(), &found) != 0) return std::unexpected(failure("read", path));
        if (!S_ISDIR(found.st_mode)) return std::unexpected("cannot use " + path + ": it is not a directory");
        if (chmod(path.c_str(), 0700) != 0) return std::unexpected(failure("restrict", path));
    }
    return {};
}

}  // namespace lumera::platform
