/*
 * Decompresses a stored document and the stored files it names on a worker, and hands each result
 * out once. The constructor only queues the work; take blocks until it has ended, then moves the
 * result out under the mutex. The task writes into this object, so the object must outlive it.
 */
#include "host/decompressed_ahead.h"

#include "host/asset_store.h"

#include <algorithm>
#include <memory>

namespace lumera::host {

std::vector<std::string> named_paths(std::string_view html) {
    std::vector<std::string> paths;
    for (std::size_t at = 0;;) {
        // npos is the largest value, so min picks the nearer attribute, or the one that was found
        // when the other is missing.
        const auto next = std::min(html.find(" src=\"/", at), html.find(" href=\"/", at));
        if (next == std::string_view::npos) break;
        const auto start = html.find('/', next);
        const auto end = html.find('"', start);
        if (end == std::string_view::npos) break;
        // "//host/..." is another origin, not a path.
        if (html.substr(start, 2) != "//") paths.emplace_back(html.substr(start, end - start));
        at = end;
    }
    return paths;
}

DecompressedAhead::DecompressedAhead(std::string document, const RunOnWorker& run_on_worker) {
    auto finished = std::make_shared<std::promise<void>>();
    done_ = finished->get_future().share();
    run_on_worker([this, finished, document = std::move(document)] {
        // Whatever happens here, requests must not wait for ever: they decompress for themselves.
        try {
            std::map<std::string, Body, std::less<>> bodies;
            if (const StoredFile* file = find_stored_file(document)) {
                auto body = decompress(*file);
                const auto named = body ? named_paths(*body) : std::vector<std::string>{};
                // A failed decompression is kept too, and take hands its error on.
                bodies.emplace(document, std::move(body));
                for (const auto& path : named) {
                    if (const StoredFile* named_file = find_stored_file(path)) {
                        bodies.emplace(path, decompress(*named_file));
                    }
                }
            }
            std::lock_guard lock(mutex_);
            bodies_ = std::move(bodies);
        } catch (...) {
        }
        // Outside the try block, so that it releases waiting requests after a failure as well;
        // they then find no entry and get nullopt.
        finished->set_value();
    });
}

std::optional<DecompressedAhead::Body> DecompressedAhead::take(const std::string& path) {
    done_.wait();
    std::lock_guard lock(mutex_);
    auto found = bodies_.find(path);
    if (found == bodies_.end()) return std::nullopt;
    auto body = std::move(found->second);
    bodies_.erase(found);
    return body;
}

}  // namespace lumera::host
