#pragma once
// The page's first files, decompressed on a worker while the window and the web process start,
// so that the first requests find them ready. Each is handed out once and then forgotten (a
// file the engine never asks for, such as the icon, stays: a few kilobytes).

#include <expected>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::host {

// The absolute paths a document names in src="/..." and href="/..." attributes, in order.
std::vector<std::string> named_paths(std::string_view html);

class DecompressedAhead {
public:
    using Body = std::expected<std::string, std::string>;
    using RunOnWorker = std::function<void(std::function<void()>)>;

    // Decompresses the stored `document` and the stored files it names.
    DecompressedAhead(std::string document, const RunOnWorker& run_on_worker);

    // The body decompressed ahead, waiting for it if need be; nullopt for any other file and
    // for one already taken.
    std::optional<Body> take(const std::string& path);

private:
    std::shared_future<void> done_;
    std::mutex mutex_;
    std::map<std::string, Body, std::less<>> bodies_;
};

}  // namespace lumera::host
