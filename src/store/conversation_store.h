#pragma once
// The saved conversations: records the page writes and reads back, kept without being
// interpreted (a body is JSON text). One connection, opened on first use; every call is
// serialised, so any thread may call.

#include "store/database_file.h"
#include "store/list_cursor.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumera::store {

// Opening the list costs one page, however many are saved: about what its dialog shows at
// once on a common screen, so the entries beyond it wait until asked for.
inline constexpr std::int64_t default_page_size = 10;
inline constexpr std::int64_t max_page_size = 200;

struct Summary {
    std::string id;
    std::string title;
    std::int64_t questions = 0;
    std::int64_t updated = 0;  // milliseconds since the epoch
};

struct Record {
    std::string key;
    double position = 0;
    std::string kind;
    std::string body;  // JSON text
};

// Newest first from the start, or from just after `after`; `limit` is 1 to max_page_size.
struct ListPage {
    std::int64_t limit = default_page_size;
    std::optional<ListCursor> after;
};

struct Listing {
    std::vector<Summary> conversations;  // newest first
    std::optional<ListCursor> next;      // set only when more follow
    std::optional<std::string> last_opened;
    std::optional<std::string> notice;  // once per run, after a damaged file was moved aside
};

struct Conversation {
    Summary summary;
    std::vector<Record> records;  // by position
};

struct Changes {
    std::string id;
    std::string title;
    std::int64_t questions = 0;
    std::vector<Record> put;
    std::vector<std::string> remove;
};

// What replaces a dropped output's body.
inline constexpr std::string_view not_kept_body = R"({"notKept":true})";
inline constexpr std::int64_t default_size_cap = std::int64_t{256} << 20;

class ConversationStore {
public:
    explicit ConversationStore(std::string path, std::int64_t size_cap = default_size_cap);

    // Opens the file now, so the first command finds it ready (the check reads the whole file).
    Status open();
    std::expected<Listing, std::string> list(const ListPage& page = {});
    // Also records `id` as the last opened. Unknown: "No saved conversation <id>."
    std::expected<Conversation, std::string> load(const std::string& id);
    // One transaction: creates or updates the conversation, upserts and removes records, sets
    // its time to `now` and makes it the last opened. Answers the keys of outputs dropped to
    // keep it under the size cap.
    std::expected<std::vector<std::string>, std::string> save(const Changes& changes, std::int64_t now);
    // Unknown ids are no fault. The freed bytes are overwritten, then the WAL truncated.
    Status remove(const std::string& id);
    Status remove_all();

private:
    std::expected<Connection*, std::string> connection();
    std::expected<std::vector<std::string>, std::string> drop_outputs(const std::string& id);
    Status set_last_opened(const std::string& id);
    Status checkpoint();

    std::string path_;
    std::int64_t size_cap_;
    std::mutex mutex_;
    std::optional<Connection> connection_;
    std::optional<std::string> notice_;
};

// The notice for a damaged file kept as `kept`.
std::string damaged_notice(const std::string& kept);

}  // namespace lumera::store
