/*
 * Carries a file from the page to a place the user picks. The arguments are decoded and checked
 * first, so a bad request is answered before a dialog opens. After that the work moves through
 * callbacks: the dialog yields a path, a worker writes the bytes, and the main thread sends the
 * reply.
 */
#include "host/save_file.h"

#include "host/arguments.h"
#include "host/atomic_write.h"
#include "host/base64.h"
#include "host/command_bridge.h"

#include <memory>

namespace lumera::host {
namespace {

constexpr std::string_view prefix = "Failed to save file: ";

struct SaveRequest {
    std::string name;
    std::string bytes;
};

// Checks run cheapest first, and the base64 data is decoded last. A missing or mistyped argument
// returns the helper's own error, without the prefix used for the failures found here.
std::expected<SaveRequest, std::string> decode(const nlohmann::json& args) {
    auto name = string_argument(args, "name", "save_file");
    if (!name) return std::unexpected(name.error());
    auto data = string_argument(args, "data", "save_file");
    if (!data) return std::unexpected(data.error());
    const auto encoding = string_argument(args, "encoding", "save_file");
    if (!encoding) return std::unexpected(encoding.error());

    if (!is_plain_file_name(*name)) {
        return std::unexpected(std::string(prefix) + "`" + *name + "` is not a plain file name");
    }
    if (*encoding == "text") return SaveRequest{std::move(*name), std::move(*data)};
    if (*encoding != "base64") {
        return std::unexpected(std::string(prefix) + "unknown encoding `" + *encoding +
                               "`, expected `text` or `base64`");
    }
    auto bytes = decode_base64(*data);
    if (!bytes) return std::unexpected(std::string(prefix) + "the data is not valid base64");
    return SaveRequest{std::move(*name), std::move(*bytes)};
}

}  // namespace

// The length 2 is spelled out because a view built from the bare literal would stop before the NUL
// and let it through.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

void save_file(const nlohmann::json& args, const BridgeServices& services, const Reply& reply) {
    auto request = decode(args);
    if (!request) return reply(std::unexpected(request.error()));
    // Shared, not copied: the contents may be large and the dialog's callback is copied around.
    auto bytes = std::make_shared<const std::string>(std::move(request->bytes));
    // The callbacks capture copies of the two service functions and the reply, since they can run
    // after this call has returned and its references are gone.
    services.choose_save_path(
        request->name, [bytes, on_worker = services.on_worker, on_main = services.on_main, reply](auto path) {
            if (!path) return reply(nlohmann::json(nullptr));
            on_worker([bytes, on_main, reply, path = std::move(*path)] {
                auto written = write_file_atomically(path, *bytes);
                // Back to the main thread for the answer; success and failure both take this
                // route.
                on_main([reply, path, written] {
                    if (written) return reply(nlohmann::json(path));
                    reply(std::unexpected(std::string(prefix) + written.error()));
                });
            });
        });
}

}  // namespace lumera::host
