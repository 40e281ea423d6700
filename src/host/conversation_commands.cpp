/*
 * Answers the saved-conversation commands off the main thread. conversation_command looks the name
 * up in a table, moves the arguments into a worker task, runs the matching handler there against
 * the store, and posts the outcome back to the main thread, where the reply is made. Handlers
 * decode their arguments before they touch the store and return failures as text. Four of them
 * build a JSON value; load writes its JSON text itself. The tasks hold plain pointers to the store
 * and the file access, so both must outlive whatever is still queued.
 */
#include "host/conversation_commands.h"

#include "common/contained.h"
#include "common/utf8.h"
#include "host/arguments.h"
#include "host/command_bridge.h"
#include "host/file_access.h"
#include "store/conversation_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <variant>

namespace lumera::host {
namespace {

using Decoded = std::expected<store::Changes, std::string>;
using Outcome = std::variant<Answer, Encoded>;

std::string invalid(std::string_view key, std::string_view command, std::string_view expected) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: expected " +
           std::string(expected);
}

// Wall-clock milliseconds, so a later call can give a smaller number when the system clock is set
// back.
std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A record as the page sends it: {"key", "position", "kind", "body"}; the body is kept as JSON text.
std::optional<store::Record> as_record(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto key = value.find("key");
    const auto position = value.find("position");
    const auto kind = value.find("kind");
    const auto body = value.find("body");
    // The position may be a whole number or a fraction. The body may be any JSON value, null
    // included: only a missing one is refused.
    if (key == value.end() || !key->is_string() || position == value.end() || !position->is_number() ||
        kind == value.end() || !kind->is_string() || body == value.end()) {
        return std::nullopt;
    }
    // dump writes the body without spaces and with object members in key order, so {"b": 1, "a":
    // 2} is kept as {"a":2,"b":1}.
    return store::Record{key->get<std::string>(), position->get<double>(), kind->get<std::string>(),
                         body->dump()};
}

// All or nothing: the first argument that does not fit ends the decoding with its message, so the
// store never sees half of a request. "put" and "remove" may be left out, which leaves their lists
// empty, but a null in their place is refused.
Decoded decode_changes(const nlohmann::json& args) {
    constexpr std::string_view command = "save_conversation";
    store::Changes changes;
    auto id = string_argument(args, "id", command);
    if (!id) return std::unexpected(id.error());
    if (id->empty()) return std::unexpected(invalid("id", command, "a conversation id that is not empty"));
    changes.id = std::move(*id);
    auto title = string_argument(args, "title", command);
    if (!title) return std::unexpected(title.error());
    changes.title = std::move(*title);
    const auto questions = args.find("questions");
    // The type test comes first because get would throw on a text and cut 2.5 down to 2. A number
    // too large for 64 signed bits is refused as well: 18446744073709551615 is read as unsigned,
    // and get turns it into -1.
    if (questions == args.end() || !questions->is_number_integer() || questions->get<std::int64_t>() < 0) {
        return std::unexpected(invalid("questions", command, "a whole number, 0 or more"));
    }
    changes.questions = questions->get<std::int64_t>();

    if (const auto put = args.find("put"); put != args.end()) {
        if (!put->is_array()) return std::unexpected(invalid("put", command, "an array of records"));
        for (const auto& value : *put) {
            auto record = as_record(value);
            if (!record) {
                return std::unexpected(invalid(
                    "put", command, "records of a text key, a number position, a text kind and a body"));
            }
            changes.put.push_back(std::move(*record));
        }
    }
    if (const auto remove = args.find("remove"); remove != args.end()) {
        if (!remove->is_array()) return std::unexpected(invalid("remove", command, "an array of keys"));
        for (const auto& key : *remove) {
            if (!key.is_string()) return std::unexpected(invalid("remove", command, "an array of text keys"));
            changes.remove.push_back(key.get<std::string>());
        }
    }
    return changes;
}

// A "limit" that is left out keeps the default of ListPage; one out of range is refused, not
// clamped.
std::expected<store::ListPage, std::string> decode_page(const nlohmann::json& args) {
    constexpr std::string_view command = "list_conversations";
    store::ListPage page;
    if (const auto limit = args.find("limit"); limit != args.end()) {
        if (!limit->is_number_integer() || limit->get<std::int64_t>() < 1 ||
            limit->get<std::int64_t>() > store::max_page_size) {
            return std::unexpected(invalid(
                "limit", command, "a whole number from 1 to " + std::to_string(store::max_page_size)));
        }
        page.limit = limit->get<std::int64_t>();
    }
    auto after = optional_string_argument(args, "after", command);
    if (!after) return std::unexpected(after.error());
    // Two layers: the outer one failed above if the argument was of the wrong kind, the inner one
    // is empty when the page sent no cursor and wants the listing from its start.
    if (*after) {
        page.after = store::parse_cursor(**after);
        // A cursor that cannot be read is an error; going on without it would hand the page the
        // first entries again as if they came next.
        if (!page.after)
            return std::unexpected(invalid("after", command, "the `next` of an earlier listing"));
    }
    return page;
}

// Built member by member with the texts moved in: a listing's entries are its bulk.
nlohmann::json summary_json(store::Summary&& summary) {
    nlohmann::json entry(nlohmann::json::value_t::object);
    entry["id"] = std::move(summary.id);
    entry["title"] = std::move(summary.title);
    entry["questions"] = summary.questions;
    entry["updated"] = summary.updated;
    return entry;
}

// Null stands for no text, so the member is present in the answer either way.
nlohmann::json optional_json(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

Answer list(store::ConversationStore& store, FileAccess*, const nlohmann::json& args) {
    const auto page = decode_page(args);
    if (!page) return std::unexpected(page.error());
    auto listing = store.list(*page);
    if (!listing) return std::unexpected("Failed to list the saved conversations: " + listing.error());
    auto conversations = nlohmann::json::array();
    for (auto& summary : listing->conversations) conversations.push_back(summary_json(std::move(summary)));
    // The text made here is what the page sends back as "after", so cursor_text and parse_cursor
    // must stay a matching pair.
    const auto next = listing->next ? std::optional(store::cursor_text(*listing->next)) : std::nullopt;
    return nlohmann::json{{"conversations", std::move(conversations)},
                          {"next", optional_json(next)},
                          {"lastOpened", optional_json(listing->last_opened)},
                          {"notice", optional_json(listing->notice)}};
}

// Bytes that are not valid UTF-8 become the replacement character; with its default error handler
// dump would throw and the whole answer would be lost.
std::string json_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A record's key and kind are short plain text as a rule, which needs no escaping: a
// conversation has hundreds of them.
void append_text(std::string& out, const std::string& text) {
    // Bytes from 0x80 up fail this test whether char is signed (they are negative) or not (they
    // are above 0x7F). So file is only put in quotes, while a"b goes through json_text and comes
    // out with its quote escaped.
    const bool plain =
        std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (!plain) {
        out += json_text(text);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void append_number(std::string& out, double number) {
    std::array<char, 32> digits{};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    if (!std::isfinite(number) || written.ec != std::errc()) {
        out += json_text(number);
        return;
    }
    out.append(digits.data(), written.ptr);
}

// A conversation is mostly its records' bodies, stored as JSON text: they go into the answer as
// they are, each checked first, rather than parsed into values and written out again.
Outcome load(store::ConversationStore& store, FileAccess* files, const nlohmann::json& args) {
    const auto id = string_argument(args, "id", "load_conversation");
    if (!id) return std::unexpected(id.error());
    auto conversation = store.load(*id);
    if (!conversation) return std::unexpected(conversation.error());
    std::string text = json_text(summary_json(std::move(conversation->summary)));
    text.pop_back();  // the closing brace: the records follow
    // An estimate that spares regrowing the text, not a limit. The fixed text around the records
    // takes 14 characters. Each record adds up to 41 in names, quotes and punctuation, which
    // leaves 23 of the 64 for its position and kind.
    std::size_t size = text.size() + 16;
    for (const auto& record : conversation->records) size += record.key.size() + record.body.size() + 64;
    text.reserve(size);
    text += ",\"records\":[";
    for (const auto& record : conversation->records) {
        // Each finished record ends in a brace, so the text ends in "[" only before the first
        // record, and that one gets no comma.
        if (text.back() != '[') text += ',';
        text += "{\"key\":";
        append_text(text, record.key);
        text += ",\"position\":";
        append_number(text, record.position);
        text += ",\"kind\":";
        append_text(text, record.kind);
        text += ",\"body\":";
        // The paths an attached file's record names are the page's to check and read again;
        // other records carry what answers produced, which may hold any text called "path".
        if (record.kind == "file") {
            // With exceptions off, a body that does not parse comes back as discarded: it allows
            // no paths, but the rest of the conversation still loads.
            const auto body = nlohmann::json::parse(record.body, nullptr, false);
            if (files != nullptr && !body.is_discarded()) files->allow_paths_in(body);
        }
        // The store reads only JSON; the page takes only valid UTF-8, which a damaged file's may not be.
        text += common::is_ascii(record.body) ? record.body : common::valid_utf8(record.body);
        text += '}';
    }
    // Closes the array and then the summary object whose brace was taken off above. Without
    // records the result reads like {"id":"a","questions":0,"title":"","updated":5,"records":[]}.
    text += "]}";
    return Encoded{std::move(text)};
}

Answer save(store::ConversationStore& store, FileAccess*, const nlohmann::json& args) {
    auto changes = decode_changes(args);
    if (!changes) return std::unexpected(changes.error());
    // The time is taken here on the worker, when the save is carried out, not when the page asked
    // for it.
    auto dropped = store.save(*changes, now_ms());
    if (!dropped) return std::unexpected("Failed to save the conversation: " + dropped.error());
    return nlohmann::json{{"dropped", std::move(*dropped)}};
}

Answer remove(store::ConversationStore& store, FileAccess*, const nlohmann::json& args) {
    const auto id = string_argument(args, "id", "delete_conversation");
    if (!id) return std::unexpected(id.error());
    if (auto done = store.remove(*id); !done) {
        return std::unexpected("Failed to delete the conversation: " + done.error());
    }
    return nlohmann::json(nullptr);
}

Answer remove_all(store::ConversationStore& store, FileAccess*, const nlohmann::json&) {
    if (auto done = store.remove_all(); !done) {
        return std::unexpected("Failed to delete the saved conversations: " + done.error());
    }
    return nlohmann::json(nullptr);
}

using Run = Outcome (*)(store::ConversationStore&, FileAccess*, const nlohmann::json&);

// Function pointers that differ in their return type do not convert into one another, so each
// handler returning Answer gets a wrapper with the signature of Run. load returns Outcome already
// and goes into the table directly.
template <Answer (*command)(store::ConversationStore&, FileAccess*, const nlohmann::json&)>
Outcome as_outcome(store::ConversationStore& store, FileAccess* files, const nlohmann::json& args) {
    return command(store, files, args);
}

// The size must equal the number of rows. A spare row would hold an empty name and a null
// function, and a command with an empty name would find it and call it.
constexpr std::array<std::pair<std::string_view, Run>, 5> commands{{
    {"list_conversations", as_outcome<list>},
    {"load_conversation", load},
    {"save_conversation", as_outcome<save>},
    {"delete_conversation", as_outcome<remove>},
    {"delete_all_conversations", as_outcome<remove_all>},
}};

}  // namespace

// True means that the command was taken on, not that it is done: the reply follows later on the
// main thread. On false, args has not been moved from, so the caller can still offer it elsewhere.
bool conversation_command(std::string_view command, nlohmann::json& args, const BridgeServices& services,
                          const Reply& reply) {
    const auto found = std::ranges::find(commands, command, &std::pair<std::string_view, Run>::first);
    if (found == commands.end()) return false;
    const Run run = found->second;
    // The arguments travel to the worker whole: a saved output may be large.
    services.on_worker([run, args = std::move(args), store = services.conversations, files = services.files,
                        on_main = services.on_main, reply] {
        // This answer stands when there is no store; otherwise the handler's outcome or the
        // failure text replaces it, so there is something to reply with on each path.
        Outcome answer = Answer(std::unexpected(std::string("saved conversations are not available")));
        if (store != nullptr) {
            try {
                answer = run(*store, files, args);
            } catch (...) {
                // An exception that left the task would skip the reply below, and the page's call
                // would stay unanswered.
                answer = Answer(std::unexpected(common::escaped_failure()));
            }
        }
        on_main([reply, answer = std::move(answer)]() mutable {
            // visit passes on the alternative the outcome holds, so a JSON value and ready-made
            // text each reach the Reply overload for their type.
            std::visit([&reply](auto& outcome) { reply(std::move(outcome)); }, answer);
        });
    });
    return true;
}

}  // namespace lumera::host
