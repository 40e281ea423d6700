/*
 * Tests the guard that decides whether a page is reloaded after its process stops. The tests pass
 * invented times to reload_after_stop, so a minute of stops is replayed without waiting. The guard
 * remembers earlier stops between calls, which makes the order of calls matter, and forget clears
 * that memory.
 */
#include "platform/linux/crash_loop.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumera::platform {
namespace {

using std::chrono::seconds;

// The two lists run in parallel: the answer at one position belongs to the stop at the same
// position.
struct Case {
    const char* what;
    std::vector<int> stops_at;  // seconds since start
    std::vector<bool> reloads;
};

TEST(CrashLoopGuard, ReloadsUntilTheThirdStopWithinAMinute) {
    // With stops at 0, 30, 61 and 62, the first has aged out at 61, leaving two and a reload. At
    // 62 the stops at 30, 61 and 62 make three within a minute, so the answer is no.
    const Case cases[] = {
        {"a lone stop", {0}, {true}},
        {"three quick stops", {0, 1, 2}, {true, true, false}},
        {"three stops a minute apart", {0, 60, 120}, {true, true, true}},
        {"the first stop has aged out", {0, 30, 61, 62}, {true, true, true, false}},
        {"just inside the minute", {0, 30, 59}, {true, true, false}},
    };
    for (const auto& c : cases) {
        // A new guard for each case, because stops remembered from the previous one would count.
        CrashLoopGuard guard(3, seconds(60));
        const auto start = CrashLoopGuard::Clock::time_point{};
        std::vector<bool> reloads;
        for (int at : c.stops_at) reloads.push_back(guard.reload_after_stop(start + seconds(at)));
        EXPECT_EQ(reloads, c.reloads) << c.what;
    }
}

TEST(CrashLoopGuard, TheUsersReloadStartsTheCountAfresh) {
    CrashLoopGuard guard(3, seconds(60));
    const auto start = CrashLoopGuard::Clock::time_point{};
    for (int at : {0, 1, 2}) guard.reload_after_stop(start + seconds(at));
    // After this the stops at 3 and 4 seconds count as the first and second, and the one at 5 is
    // the third and is refused.
    guard.forget();
    EXPECT_TRUE(guard.reload_after_stop(start + seconds(3)));
    EXPECT_TRUE(guard.reload_after_stop(start + seconds(4)));
    EXPECT_FALSE(guard.reload_after_stop(start + seconds(5)));
}

}  // namespace
}  // namespace lumera::platform
