#include "host/worker_pool.h"

#include "common/contained.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace lumera::host {
namespace {

class WorkerPool {
public:
    WorkerPool() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // A failure escaping a task must not end the process; a call the task held is
            // answered with a failure when the task is freed.
            common::run_contained(task);
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace

void run_on_worker(std::function<void()> task) {
    // Deliberately never destroyed: detached workers may still be waiting on it at exit.
    static WorkerPool* const pool = new WorkerPool;
    pool->post(std::move(task));
}

}  // namespace lumera::host
