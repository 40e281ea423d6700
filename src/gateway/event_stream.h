#pragma once
// Server-sent events: the data of each event of a text/event-stream body, as it arrives.

#include "gateway/line_buffer.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumera::gateway {

class EventStream {
public:
    using Visitor = std::function<bool(std::string_view data)>;

    // Hands `event` the data of each event that `bytes` completes: its "data:" lines joined
    // by "\n". Comments and other fields are skipped. Stops at the first false.
    bool feed(std::string_view bytes, const Visitor& event);
    // The stream has ended: an event not closed by a blank line still counts.
    bool finish(const Visitor& event);

private:
    bool line(std::string_view text, const Visitor& event);
    bool dispatch(const Visitor& event);

    LineBuffer lines_;
    std::string data_;
    bool has_data_ = false;
};

}  // namespace lumera::gateway
