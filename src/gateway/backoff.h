#pragma once
// Exponential backoff for rate-limited OpenAI exchanges: 500 ms first, each interval 1.5 times
// the last, randomised by half either way, at most 60 s, and no wait past 15 minutes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace lumera::gateway {

class Backoff {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Random = std::function<double()>;  // uniform in [0, 1)

    // Starts the give-up time now, as read from `clock`.
    Backoff(Clock clock, Random random);

    // The next wait, or none once the give-up time is reached.
    std::optional<std::chrono::nanoseconds> next();

private:
    Clock clock_;
    Random random_;
    std::chrono::steady_clock::time_point start_;
    uint64_t interval_ns_;
};

// The process's own steady clock and a uniform random source seeded from the system.
Backoff::Clock system_clock();
Backoff::Random system_random();

}  // namespace lumera::gateway
