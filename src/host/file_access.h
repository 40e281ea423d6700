#pragma once
// The user's files the page may read again: those chosen in the file chooser, located later,
// or named by a stored conversation. Each gets an app-origin address for this run only, from
// an unguessable token; no other path is ever served. Safe from any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::host {

struct FileFacts {
    std::string name;  // the last part of the path
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // milliseconds since the epoch
    std::string sha256;         // lower-case hex
};

// What a request to a file address comes to.
struct FileRequest {
    std::optional<std::string> path;  // none: unknown token, or the file changed since it was checked
    std::size_t size = 0;             // the size it was checked at
};

class FileAccess {
public:
    explicit FileAccess(std::string origin);

    // The files of the last chooser the page opened; each becomes readable.
    void chose(std::vector<std::string> paths);
    std::vector<std::string> last_chosen() const;
    void allow(const std::string& path);
    // Every text member named "path", at any depth, of a stored record's body.
    void allow_paths_in(const nlohmann::json& body);
    bool allowed(const std::string& path) const;

    // The file as it is now (nullopt when missing or not a regular file); the digest is reused
    // while its size and time are unchanged.
    std::expected<std::optional<FileFacts>, std::string> facts(const std::string& path);
    // The address that serves the file while it stays as `facts` describe it.
    std::string address_for(const FileFacts& facts);
    // Nullopt for an address outside the files' prefix; otherwise what it serves.
    std::optional<FileRequest> request_for(std::string_view uri) const;

private:
    struct Served {
        std::string path;
        std::int64_t size;
        std::int64_t modified;
    };
    struct Digest {
        std::int64_t size;
        std::int64_t modified_ns;
        std::string sha256;
    };

    std::string prefix_;  // "<origin>/_file/"
    mutable std::mutex mutex_;
    std::vector<std::string> last_chosen_;
    std::set<std::string> allowed_;
    std::map<std::string, std::string> token_of_;        // path -> token
    std::map<std::string, Served, std::less<>> served_;  // token -> file
    std::map<std::string, Digest> digests_;
};

}  // namespace lumera::host
