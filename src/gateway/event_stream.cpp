/*
 * Lines cut by the line buffer go to line(), which gathers data until a blank line makes
 * dispatch() hand it over. A false from the visitor travels back up to the caller.
 */
#include "gateway/event_stream.h"

namespace lumera::gateway {

bool EventStream::feed(std::string_view bytes, const Visitor& event) {
    return lines_.feed(bytes, [&](std::string_view text) { return line(text, event); });
}

bool EventStream::finish(const Visitor& event) {
    if (!lines_.finish([&](std::string_view text) { return line(text, event); })) return false;
    return dispatch(event);
}

bool EventStream::line(std::string_view text, const Visitor& event) {
    if (text.empty()) return dispatch(event);
    if (text.front() == ':') return true;
    const std::size_t colon = text.find(':');
    const std::string_view field = text.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    // Just one space goes: "data:  a" gives " a".
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (field != "data") return true;
    // The flag, not the text's length, marks an event: two empty data lines yield "\n".
    if (has_data_) data_ += '\n';
    data_.append(value);
    has_data_ = true;
    return true;
}

bool EventStream::dispatch(const Visitor& event) {
    if (!has_data_) return true;
    std::string data = std::move(data_);
    data_.clear();
    has_data_ = false;
    return event(data);
}

}  // namespace lumera::gateway
