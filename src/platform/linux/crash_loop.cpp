/*
 * Keeps the times of recent stops, oldest first, and refuses a reload once `stops_` of them remain
 * within `span_`.
 */
#include "platform/linux/crash_loop.h"

namespace lumera::platform {

bool CrashLoopGuard::reload_after_stop(Clock::time_point now) {
    while (!recent_.empty() && now - recent_.front() >= span_) recent_.pop_front();
    recent_.push_back(now);
    if (recent_.size() > stops_) recent_.pop_front();
    return recent_.size() < stops_;
}

}  // namespace lumera::platform
