#pragma once
// Where the web view keeps the page's website data (its local storage) and its HTTP cache.

#include <expected>
#include <string>
#include <string_view>

namespace lumera::platform {

// What the locations depend on; null where a variable is unset or the user has no entry.
struct DirectoryEnvironment {
    const char* xdg_data_home = nullptr;
    const char* xdg_cache_home = nullptr;
    const char* home = nullptr;
    const char* account_home = nullptr;  // the password database's home for this user
};

DirectoryEnvironment current_directory_environment();

struct AppDirectories {
    std::string data;
    std::string cache;
};

// <XDG data home>/<name> and <XDG cache home>/<name>. Relative or empty XDG variables are
// ignored, as the XDG rules say; without HOME the password database names the home. Fails
// when neither gives an absolute home.
std::expected<AppDirectories, std::string> locate_app_directories(std::string_view name,
                                                                  const DirectoryEnvironment& environment);

// Creates `path` and its missing parents for the owner alone (0700), and takes group and
// other access away from an existing one, which older versions created world-readable.
std::expected<void, std::string> make_private_directory(const std::string& path);

}  // namespace lumera::platform
