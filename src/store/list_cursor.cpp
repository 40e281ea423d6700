/*
 * Writes a cursor as its two numbers joined by a dot and reads it back: updated 1700 with rowid 42
 * becomes "1700.42".
 */
#include "store/list_cursor.h"

#include <charconv>

namespace lumera::store {
namespace {

constexpr char separator = '.';

bool parse_whole(std::string_view text, std::int64_t& out) {
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, out);
    // Both tests are needed: from_chars reads "42x" as 42 without an error, stopping at the x, and
    // reports a number too large for 64 bits.
    return error == std::errc() && stop == end;
}

}  // namespace

std::string cursor_text(const ListCursor& cursor) {
    return std::to_string(cursor.updated) + separator + std::to_string(cursor.rowid);
}

std::optional<ListCursor> parse_cursor(std::string_view text) {
    // Splits at the first dot, so "1.2.3" leaves "2.3" as the rowid and is refused.
    const auto split = text.find(separator);
    if (split == std::string_view::npos) return std::nullopt;
    ListCursor cursor;
    if (!parse_whole(text.substr(0, split), cursor.updated) ||
        !parse_whole(text.substr(split + 1), cursor.rowid) || cursor.rowid < 1) {
        return std::nullopt;
    }
    return cursor;
}

}  // namespace lumera::store
