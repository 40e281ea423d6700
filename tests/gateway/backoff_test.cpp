#include "gateway/backoff.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumera::gateway {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

struct FakeTime {
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>();
    Backoff::Clock clock() const {
        return [now = now] { return *now; };
    }
};

Backoff::Random fixed(double r) {
    return [r] { return r; };
}

std::vector<int64_t> waits(Backoff& backoff, int count) {
    std::vector<int64_t> taken;
    for (int i = 0; i < count; ++i) taken.push_back(backoff.next().value().count());
    return taken;
}

TEST(Backoff, WaitsGrowByHalfAgainWithinTheRandomisedBoundsUpToTheLargestInterval) {
    FakeTime time;
    // With r = 0.5 the wait is the interval itself (plus half a nanosecond, truncated).
    Backoff middle(time.clock(), fixed(0.5));
    EXPECT_EQ(waits(middle, 14),
              (std::vector<int64_t>{500000000, 750000000, 1125000000, 1687500000, 2531250000, 3796875000,
                                    5695312500, 8542968750, 12814453125, 19221679687, 28832519530,
                                    43248779295, 60000000000, 60000000000}));
    // The smallest draw gives half the interval, the largest one and a half times it.
    Backoff low(time.clock(), fixed(0.0));
    EXPECT_EQ(waits(low, 3), (std::vector<int64_t>{250000000, 375000000, 562500000}));
    Backoff high(time.clock(), fixed(0.999999999));
    EXPECT_NEAR(static_cast<double>(high.next()->count()), 750e6, 2.0);
    EXPECT_NEAR(static_cast<double>(high.next()->count()), 1125e6, 2.0);
}

TEST(Backoff, GivesUpFifteenMinutesAfterTheStart) {
    FakeTime time;
    Backoff backoff(time.clock(), fixed(0.0));
    *time.now += 15min - 250ms;
    EXPECT_EQ(backoff.next(), nanoseconds(250ms));  // ends exactly at the give-up time
    *time.now += 1ns;
    EXPECT_EQ(backoff.next(), std::nullopt);  // this wait would end past it

    Backoff late(time.clock(), fixed(0.0));
    *time.now += 15min + 1ns;
    EXPECT_EQ(late.next(), std::nullopt);
}

}  // namespace
}  // namespace lumera::gateway
