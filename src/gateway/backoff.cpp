/*
 * Produces the waits between retries from two injected functions, a clock and a random source.
 * Each wait is drawn around the current interval, which then grows for the following call. The
 * start time is read once, at construction, so one object covers one series of attempts.
 */
#include "gateway/backoff.h"

#include <memory>
#include <mutex>
#include <random>

namespace lumera::gateway {
namespace {

constexpr uint64_t initial_interval_ns = 500'000'000;
constexpr double multiplier = 1.5;
constexpr double randomization = 0.5;
constexpr uint64_t max_interval_ns = 60'000'000'000;
constexpr std::chrono::nanoseconds give_up_after = std::chrono::minutes(15);

}  // namespace

Backoff::Backoff(Clock clock, Random random)
    : clock_(std::move(clock)),
      random_(std::move(random)),
      start_(clock_()),
      interval_ns_(initial_interval_ns) {}

std::optional<std::chrono::nanoseconds> Backoff::next() {
    const auto elapsed = clock_() - start_;
    if (elapsed > give_up_after) return std::nullopt;
    const double current = static_cast<double>(interval_ns_);
    const double delta = randomization * current;
    // With the first interval of 500 ms, delta is 250 ms: a draw of 0 waits 250 ms, a draw of 0.5
    // about 500 ms.
    const auto wait =
        std::chrono::nanoseconds(static_cast<int64_t>(current - delta + random_() * (2 * delta + 1)));
    // Tested before multiplying: from 40 s upward the next interval is exactly 60 s.
    if (current >= static_cast<double>(max_interval_ns) / multiplier) {
        interval_ns_ = max_interval_ns;
    } else {
        interval_ns_ = static_cast<uint64_t>(current * multiplier);
    }
    if (elapsed + wait > give_up_after) return std::nullopt;
    return wait;
}

Backoff::Clock system_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

Backoff::Random system_random() {
    struct Source {
        std::mutex mutex;
        std::mt19937_64 engine{std::random_device{}()};
        std::uniform_real_distribution<double> uniform{0.0, 1.0};
    };
    auto source = std::make_shared<Source>();
    // std::function needs a copyable target and a mutex is not one, so copies share the source.
    return [source] {
        std::lock_guard lock(source->mutex);
        return source->uniform(source->engine);
    };
}

}  // namespace lumera::gateway
