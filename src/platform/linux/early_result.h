#pragma once
// A result worked out on a thread of its own, started early in start-up so that it is ready by
// the time it is needed; read without having been started, it is worked out there and then.

#include <future>

namespace lumera::platform {

template <typename Result>
class EarlyResult {
public:
    explicit EarlyResult(Result (*work)()) : work_(work) {}

    void start() { started_ = std::async(std::launch::async, work_).share(); }

    Result get() const { return started_.valid() ? started_.get() : work_(); }

private:
    Result (*work_)();
    std::shared_future<Result> started_;
};

}  // namespace lumera::platform
