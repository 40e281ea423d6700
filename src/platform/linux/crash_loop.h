#pragma once
// Tells a page that keeps crashing from one that crashed once: reloading the former would
// crash it again, for ever.

#include <chrono>
#include <deque>

namespace lumera::platform {

class CrashLoopGuard {
public:
    using Clock = std::chrono::steady_clock;

    // At most `stops` stops within `span` are met with a reload.
    CrashLoopGuard(unsigned stops, Clock::duration span) : stops_(stops), span_(span) {}

    // Records a stop at `now`; false when it is the `stops`-th within `span`, so the page is
    // left stopped until the user asks for it again.
    bool reload_after_stop(Clock::time_point now);

    // The user asked for the page: earlier stops no longer count.
    void forget() { recent_.clear(); }

private:
    unsigned stops_;
    Clock::duration span_;
    std::deque<Clock::time_point> recent_;
};

}  // namespace lumera::platform
