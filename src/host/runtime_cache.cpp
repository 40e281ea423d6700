/*
 * Keeps files in one directory where each file's name carries the digest its bytes must have, so
 * no separate index is needed. Storing checks name and bytes before anything touches the disk,
 * then drops copies of the same file under other digests. Reading hashes the bytes again and
 * deletes a file that fails. Lookups by plain file name scan the directory and then go through the
 * same checked read. The object holds just the directory path, so the disk is the sole state.
 */
#include "host/runtime_cache.h"

#include "host/atomic_write.h"

#include "common/origin.h"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>

namespace lumera::host {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t digest_length = 64;
constexpr std::size_t max_name_length = 255;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '+' || c == '-';
}

// Both helpers need a name longer than the digest and its dash, which valid_name establishes; on a
// name under 65 characters file_of would throw. They return views into the caller's text.
std::string_view digest_of(std::string_view name) { return name.substr(0, digest_length); }
std::string_view file_of(std::string_view name) { return name.substr(digest_length + 1); }

}  // namespace

std::optional<std::string> requested_runtime_file(std::string_view uri, std::string_view origin) {
    auto path = common::after_origin(uri.substr(0, uri.find_first_of("?#")), origin);
    // The rest of the path is returned unchecked and may be empty; read() refuses what is not a
    // valid name.
    if (!path || !path->starts_with(runtime_files_path)) return std::nullopt;
    return std::string(path->substr(runtime_files_path.size()));
}

std::string sha256_hex(std::string_view bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> hex(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                    bytes.size()),
        g_free);
    return hex.get();
}

RuntimeCache::RuntimeCache(fs::path directory) : directory_(std::move(directory)) {}

bool RuntimeCache::valid_file(std::string_view file) {
    // The whole stored name must fit in 255 bytes, so 255 - 64 - 1 leaves 190 for the file.
    // Refusing a leading dot also rules out "." and "..".
    if (file.empty() || file.size() > max_name_length - digest_length - 1 || file.starts_with('.')) {
        return false;
    }
    for (const char c : file) {
        if (!is_name_char(c)) return false;
    }
    return true;
}

bool RuntimeCache::valid_name(std::string_view name) {
    // The length test comes first so that index 64 exists and at least one character follows the
    // dash: the shortest valid name has 66.
    if (name.size() <= digest_length + 1 || name[digest_length] != '-') return false;
    for (const char c : digest_of(name)) {
        if (!is_hex_digit(c)) return false;
    }
    return valid_file(file_of(name));
}

std::expected<void, std::string> RuntimeCache::store(std::string_view name, std::string_view bytes) const {
    if (!valid_name(name)) return std::unexpected("not a name for a runtime file: " + std::string(name));
    if (sha256_hex(bytes) != digest_of(name)) {
        return std::unexpected("the bytes of " + std::string(file_of(name)) + " do not match their digest");
    }
    // The user's alone, whatever the umask: what the runtime runs is kept here.
    if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
        // A missing parent directory also ends here, since mkdir creates a single level.
        return std::unexpected("cannot create " + directory_.string() + ": " +
                               std::generic_category().message(errno));
    }
    auto written = write_file_atomically(directory_ / std::string(name), bytes);
    if (!written) return written;
    // The copy it supersedes goes only once the new one is in place.
    for (const auto& older : copies_of(file_of(name))) {
        std::error_code ignored;
        // The listing includes the file just stored, hence the comparison. A failed removal does
        // not fail the store.
        if (older != name) fs::remove(directory_ / older, ignored);
    }
    return {};
}

std::expected<std::string, CacheMiss> RuntimeCache::read(std::string_view name) const {
    if (!valid_name(name)) return std::unexpected(CacheMiss::absent);
    const fs::path path = directory_ / std::string(name);
    // Opened at its end, so tellg gives the size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::unexpected(CacheMiss::absent);
    // In one read of the known size: the interpreter alone is 10 MB.
    const auto size = static_cast<std::streamoff>(file.tellg());
    if (size < 0) return std::unexpected(CacheMiss::absent);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    // A short read counts as absent and leaves the file in place; only a digest mismatch deletes
    // it.
    if (!file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        return std::unexpected(CacheMiss::absent);
    }
    if (sha256_hex(bytes) != digest_of(name)) {
        std::error_code ignored;
        fs::remove(path, ignored);
        return std::unexpected(CacheMiss::damaged);
    }
    return bytes;
}

std::expected<std::string, CacheMiss> RuntimeCache::read_file(std::string_view file) const {
    if (!valid_file(file)) return std::unexpected(CacheMiss::absent);
    const auto copies = copies_of(file);
    if (copies.empty()) return std::unexpected(CacheMiss::absent);
    return read(copies.front());
}

std::vector<std::string> RuntimeCache::copies_of(std::string_view file) const {
    std::vector<std::string> names;
    std::error_code error;
    // A directory that does not exist sets the error and skips the loop, giving an empty list.
    for (fs::directory_iterator entry(directory_, error), end; !error && entry != end;
         entry.increment(error)) {
        auto name = entry->path().filename().string();
        // valid_name must run first, as file_of relies on the length it checks.
        if (valid_name(name) && file_of(name) == file) names.push_back(std::move(name));
    }
    return names;
}

std::uintmax_t RuntimeCache::size() const {
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator entry(directory_, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored)) {
            const auto bytes = entry->file_size(ignored);
            // On failure file_size returns the largest possible value, which must not reach the
            // total.
            if (!ignored) total += bytes;
        }
    }
    return total;
}

std::expected<void, std::string> RuntimeCache::remove_all() const {
    std::error_code error;
    // Removing a directory that is not there is no error; store() makes it again.
    fs::remove_all(directory_, error);
    if (error) return std::unexpected("cannot remove " + directory_.string() + ": " + error.message());
    return {};
}

}  // namespace lumera::host
