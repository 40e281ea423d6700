/*
 * Connects the page's commands for kept runtime files to RuntimeCache. Arguments are checked and
 * decoded on the calling thread, the cache is used on a worker, and the answer is delivered on the
 * main thread.
 */
#include "host/runtime_files.h"

#include "host/arguments.h"
#include "host/base64.h"
#include "host/command_bridge.h"
#include "host/runtime_cache.h"

#include <memory>

namespace lumera::host {
namespace {

// Hashing and writing tens of megabytes stays off the main thread.
template <typename Work>
void on_worker(const BridgeServices& services, const Reply& reply, Work work) {
    // The cache pointer is copied into the job and dereferenced there, so it must be set before
    // any of these commands is called.
    services.on_worker([cache = services.runtime_cache, on_main = services.on_main, reply, work] {
        Answer answer = work(*cache);
        on_main([reply, answer = std::move(answer)] { reply(answer); });
    });
}

}  // namespace

void store_runtime_file(const nlohmann::json& args, const BridgeServices& services, const Reply& reply) {
    auto name = string_argument(args, "name", "store_runtime_file");
    if (!name) return reply(std::unexpected(name.error()));
    const auto data = string_argument(args, "data", "store_runtime_file");
    if (!data) return reply(std::unexpected(data.error()));
    auto bytes = decode_base64(*data);
    if (!bytes) return reply(std::unexpected(std::string("the runtime file is not valid base64")));
    // `work` is copied on its way to the worker; sharing the bytes makes each copy cost a pointer,
    // not the whole file.
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    on_worker(services, reply, [name = std::move(*name), shared](const RuntimeCache& cache) -> Answer {
        auto stored = cache.store(name, *shared);
        if (!stored) return std::unexpected(stored.error());
        // Null tells the page that the file was stored; a digest mismatch arrives as a failure
        // text.
        return nlohmann::json(nullptr);
    });
}

void runtime_files_size(const BridgeServices& services, const Reply& reply) {
    on_worker(services, reply,
              [](const RuntimeCache& cache) -> Answer { return nlohmann::json(cache.size()); });
}

void remove_runtime_files(const BridgeServices& services, const Reply& reply) {
    // Succeeds with null when nothing was kept, too.
    on_worker(services, reply, [](const RuntimeCache& cache) -> Answer {
        auto removed = cache.remove_all();
        if (!removed) return std::unexpected(removed.error());
        return nlohmann::json(nullptr);
    });
}

}  // namespace lumera::host
