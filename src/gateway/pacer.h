#pragma once
// Hands a growing reply's code on at most once per interval. A change that comes too soon is
// sent when the interval ends, so what is shown never lags behind a stream that pauses.

#include "gateway/gateway.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lumera::gateway {

using Timer = std::function<void(std::chrono::nanoseconds, std::function<void()>)>;

class Pacer : public std::enable_shared_from_this<Pacer> {
public:
    static constexpr std::chrono::milliseconds interval{30};

    // `source` makes the code to send; it is called only when something is sent, so a long
    // reply is not decoded again for every piece of it.
    Pacer(Progress sink, std::function<std::string()> source, Timer timer);

    // The reply has grown.
    void changed();
    // The reply is complete: nothing more is sent.
    void close() { closed_ = true; }

private:
    void send();

    Progress sink_;
    std::function<std::string()> source_;
    Timer timer_;
    std::chrono::steady_clock::time_point last_sent_{};
    std::size_t last_size_ = 0;  // the code only grows: its size tells a change
    bool waiting_ = false;       // a send is due when the interval ends
    bool closed_ = false;
};

}  // namespace lumera::gateway
