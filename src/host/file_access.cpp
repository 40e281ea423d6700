/*
 * Keeps the set of file paths the page may use, reports facts about files, and gives files
 * addresses under a fixed prefix. `facts` describes a file, `address_for` ties those facts to a
 * random token, and `request_for` turns an address back into a path if the file still has the same
 * size and time. One mutex guards the shared maps and sets, and it is not held while files are
 * hashed or paths are collected.
 */
#include "host/file_access.h"

#include "host/bridge_script.h"

#include <glib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace lumera::host {
namespace {

std::int64_t milliseconds(const struct timespec& time) {
    // The division cuts off the rest: 5 s and 250,999,999 ns give 5250.
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000;
}
std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::expected<std::string, std::string> sha256_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path + ": " + std::strerror(errno));
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    std::vector<char> buffer(1 << 20);
    // The last read usually falls short and fails, yet `gcount` still holds its bytes. A file of
    // 1.5 MiB takes one full read of 1,048,576 bytes, then a failed one with 524,288, and ends at
    // 0.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        g_checksum_update(checksum, reinterpret_cast<const guchar*>(buffer.data()), in.gcount());
    }
    // Reaching the end also sets the fail bit, so only `bad` marks a real read error.
    const bool failed = in.bad();
    // The string belongs to the checksum, so it is copied before `g_checksum_free`.
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    if (failed) return std::unexpected("cannot read " + path);
    return digest;
}

void collect_paths(const nlohmann::json& value, std::set<std::string>& into) {
    if (value.is_array()) {
        for (const auto& item : value) collect_paths(item, into);
    } else if (value.is_object()) {
        for (const auto& [key, item] : value.items()) {
            // Takes only text directly under a "path" key, at whatever depth:
            // {"files":[{"path":"/a.csv"},{"path":3}]} yields just "/a.csv".
            if (key == "path" && item.is_string()) into.insert(item.get<std::string>());
            collect_paths(item, into);
        }
    }
}

}  // namespace

FileAccess::FileAccess(std::string origin) : prefix_(std::move(origin) + "/_file/") {}

void FileAccess::chose(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    // Permissions add up over the choices, while `last_chosen_` is replaced each time. The insert
    // has to come before the move.
    allowed_.insert(paths.begin(), paths.end());
    last_chosen_ = std::move(paths);
}

std::vector<std::string> FileAccess::last_chosen() const {
    std::lock_guard lock(mutex_);
    return last_chosen_;
}

void FileAccess::allow(const std::string& path) {
    std::lock_guard lock(mutex_);
    allowed_.insert(path);
}

void FileAccess::allow_paths_in(const nlohmann::json& body) {
    std::set<std::string> paths;
    collect_paths(body, paths);
    if (paths.empty()) return;
    std::lock_guard lock(mutex_);
    allowed_.merge(paths);
}

bool FileAccess::allowed(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return allowed_.contains(path);
}

// No value means there is no regular file at the path, while an error means there is one that
// could not be read.
std::expected<std::optional<FileFacts>, std::string> FileAccess::facts(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Without a slash `rfind` gives `npos`, and adding 1 wraps to 0, so the whole path is the
    // name.
    FileFacts facts{path.substr(path.rfind('/') + 1),
                    path,
                    static_cast<std::int64_t>(info.st_size),
                    milliseconds(info.st_mtim),
                    {}};
    // The digest cache compares nanoseconds, so two edits within the same millisecond are still
    // told apart.
    const std::int64_t modified_ns = nanoseconds(info.st_mtim);
    {
        std::lock_guard lock(mutex_);
        const auto known = digests_.find(path);
        if (known != digests_.end() && known->second.size == facts.size &&
            known->second.modified_ns == modified_ns) {
            facts.sha256 = known->second.sha256;
            return facts;
        }
    }
    // Hashed outside the lock: a large file takes a while.
    auto digest = sha256_of(path);
    if (!digest) return std::unexpected(digest.error());
    facts.sha256 = *digest;
    std::lock_guard lock(mutex_);
    // Filed under the size and time read before hashing, so a later change to either makes the
    // next call hash again.
    digests_[path] = {facts.size, modified_ns, std::move(*digest)};
    return facts;
}

std::string FileAccess::address_for(const FileFacts& facts) {
    std::lock_guard lock(mutex_);
    // A path keeps its first token, so its address stays the same over repeated calls.
    auto [entry, added] = token_of_.try_emplace(facts.path);
    if (added) entry->second = make_bridge_token();
    served_.insert_or_assign(entry->second, Served{facts.path, facts.size, facts.modified});
    return prefix_ + entry->second;
}

// No value means the address is not under the prefix; an empty `FileRequest` means it is, but
// there is nothing to serve.
std::optional<FileRequest> FileAccess::request_for(std::string_view uri) const {
    if (!uri.starts_with(prefix_)) return std::nullopt;
    // With a prefix of 20 characters and a "?" at 52, the token is the 32 characters between.
    // Without "?" or "#" the count is huge, and `substr` stops at the end.
    const auto token = uri.substr(prefix_.size(), uri.find_first_of("?#") - prefix_.size());
    Served file;
    {
        std::lock_guard lock(mutex_);
        const auto found = served_.find(token);
        if (found == served_.end()) return FileRequest{};
        file = found->second;
    }
    // Served only as it was when checked: a file changed since is the page's to check again.
    struct stat info {};
    if (::stat(file.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != file.size ||
        milliseconds(info.st_mtim) != file.modified) {
        return FileRequest{};
    }
    return FileRequest{file.path, static_cast<std::size_t>(file.size)};
}

}  // namespace lumera::host
