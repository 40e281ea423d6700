/*
 * Answers three page commands over the user's files: listing the last chooser's picks, comparing a
 * file with its recorded size and digest, and having the user point at a file. Control enters at
 * file_command, which answers bad arguments on the spot and hands the work that looks at files to
 * a worker. The result then travels back to the main thread, where a Reply must be called. The
 * queued work holds the FileAccess by reference, so that object has to outlive it.
 */
#include "host/file_commands.h"

#include "common/contained.h"
#include "host/arguments.h"
#include "host/command_bridge.h"
#include "host/file_access.h"

#include <nlohmann/json.hpp>

namespace lumera::host {
namespace {

nlohmann::json facts_json(const FileFacts& facts) {
    return {{"name", facts.name},
            {"path", facts.path},
            {"size", facts.size},
            {"modified", facts.modified},
            {"sha256", facts.sha256}};
}

// Runs `work` on a worker and answers with its result on the main thread.
void answer_from_worker(const BridgeServices& services, const Reply& reply, std::function<Answer()> work) {
    // The job owns copies of on_main and the reply, so it does not reach back into `services` once
    // it is queued.
    services.on_worker([work = std::move(work), on_main = services.on_main, reply] {
        Answer answer;
        try {
            answer = work();
        } catch (...) {
            // A throwing `work` still settles the page's call, with the exception turned into a
            // failure text.
            answer = std::unexpected(common::escaped_failure());
        }
        on_main([reply, answer = std::move(answer)] { reply(answer); });
    });
}

// An error from facts() fails the whole list, while a file that is merely gone is left out: three
// chosen files with one deleted give two entries.
Answer chosen_files(FileAccess& files) {
    auto listed = nlohmann::json::array();
    for (const auto& path : files.last_chosen()) {
        auto facts = files.facts(path);
        if (!facts) return std::unexpected("Failed to read the chosen files: " + facts.error());
        if (*facts) listed.push_back(facts_json(**facts));
    }
    return listed;
}

struct Expected {
    std::string path;
    std::int64_t size;
    std::string sha256;
};

std::expected<Expected, std::string> decode_check(const nlohmann::json& args) {
    constexpr std::string_view command = "check_file";
    auto path = string_argument(args, "path", command);
    if (!path) return std::unexpected(path.error());
    auto sha256 = string_argument(args, "sha256", command);
    if (!sha256) return std::unexpected(sha256.error());
    const auto size = args.find("size");
    // An integer is required: 12 passes, while 12.0, "12" and an absent member are refused.
    if (size == args.end() || !size->is_number_integer()) {
        return std::unexpected(
            std::string("invalid args `size` for command `check_file`: expected a whole number"));
    }
    return Expected{std::move(*path), size->get<std::int64_t>(), std::move(*sha256)};
}

Answer check_file(FileAccess& files, const Expected& expected) {
    auto facts = files.facts(expected.path);
    if (!facts) return std::unexpected("Failed to check the file: " + facts.error());
    if (!*facts) return nlohmann::json{{"state", "missing"}};
    // The modification time is not compared, so a file saved again with identical bytes is still
    // "same".
    const bool same = (*facts)->size == expected.size && (*facts)->sha256 == expected.sha256;
    // A changed file gets an address too, bound to the facts just read and not to the recorded
    // ones.
    return nlohmann::json{{"state", same ? "same" : "changed"},
                          {"size", (*facts)->size},
                          {"modified", (*facts)->modified},
                          {"sha256", (*facts)->sha256},
                          {"url", files.address_for(**facts)}};
}

Answer located(FileAccess& files, const std::string& path) {
    auto facts = files.facts(path);
    if (!facts) return std::unexpected("Failed to read the file: " + facts.error());
    // A file that is gone is a failure here, where check_file reports it as a state.
    if (!*facts) return std::unexpected("The file " + path + " cannot be read.");
    auto answer = facts_json(**facts);
    answer["url"] = files.address_for(**facts);
    return answer;
}

}  // namespace

bool file_command(std::string_view command, const nlohmann::json& args, const BridgeServices& services,
                  const Reply& reply) {
    // Tested before anything else, so a foreign command goes back to the caller even when there is
    // no FileAccess. From here on the result is true, failures included.
    if (command != "chosen_files" && command != "check_file" && command != "locate_file") return false;
    if (services.files == nullptr) {
        reply(std::unexpected(std::string("the host keeps no files in this build")));
        return true;
    }
    FileAccess& files = *services.files;
    if (command == "chosen_files") {
        answer_from_worker(services, reply, [&files] { return chosen_files(files); });
        return true;
    }
    if (command == "check_file") {
        auto expected = decode_check(args);
        if (!expected) {
            reply(std::unexpected(expected.error()));
            return true;
        }
        // Only a path the page was given: the host never reads one the page made up.
        if (!files.allowed(expected->path)) {
            reply(std::unexpected("The file " + expected->path + " was not chosen in Lumera."));
            return true;
        }
        answer_from_worker(services, reply,
                           [&files, expected = std::move(*expected)] { return check_file(files, expected); });
        return true;
    }
    const auto name = string_argument(args, "name", "locate_file");
    if (!name) {
        reply(std::unexpected(name.error()));
        return true;
    }
    // `services` and `files` are captured by reference and must still exist when the choice
    // arrives.
    services.choose_open_path("Locate " + *name, [&services, &files, reply](std::optional<std::string> path) {
        // No path chosen is not a failure: the page gets null.
        if (!path) return reply(nlohmann::json(nullptr));
        // Allowed before the work is queued, so that a later check_file on this path is let
        // through.
        files.allow(*path);
        answer_from_worker(services, reply,
                           [&files, path = std::move(*path)] { return located(files, path); });
    });
    return true;
}

}  // namespace lumera::host
