#pragma once
// A place in the newest-first listing: just after the entry last shown, named by the keys the
// order sorts on, so saving or deleting other conversations between two pages skips none and
// repeats none. The page holds it as text it never reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumera::store {

struct ListCursor {
    std::int64_t updated = 0;
    std::int64_t rowid = 0;
    bool operator==(const ListCursor&) const = default;
};

std::string cursor_text(const ListCursor& cursor);
// Only the texts cursor_text makes; anything else gives no value.
std::optional<ListCursor> parse_cursor(std::string_view text);

}  // namespace lumera::store
