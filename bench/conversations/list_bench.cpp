// Opening the list of saved conversations with 1,000 of them ÷ with one (target: at most 2).
// Each figure is the median time of the call opening the list makes, list_conversations with
// no arguments (its first page), through the command bridge: decoding, the worker pool, the
// SQLite query on a real file, the answer's JSON, the hop to a main-thread stand-in and the
// answer's encoding for the page. Not covered: the web view's message passing and the page
// drawing the list (bench/conversation-list/run.sh times those). Each conversation holds ten
// 4 kB records, so the file is about as large as real use makes it.

#include "host/command_bridge.h"
#include "host/worker_pool.h"
#include "store/conversation_store.h"

#include <nlohmann/json.hpp>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace lumera;
using Clock = std::chrono::steady_clock;

// The main thread's event loop, as a queue one thread drains.
class MainLoop {
public:
    MainLoop() : thread_([this] { run(); }) {}
    ~MainLoop() {
        post({});
        thread_.join();
    }
    void post(host::Task task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            if (!task) return;
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<host::Task> tasks_;
    std::thread thread_;
};

void fill(store::ConversationStore& store, int count) {
    const std::string body = nlohmann::json(std::string(4000, 'x')).dump();
    for (int i = 0; i < count; ++i) {
        store::Changes changes{
            "conversation-" + std::to_string(i), "What were the sales by month in 2024?", 5, {}, {}};
        for (int k = 0; k < 10; ++k)
            changes.put.push_back({"record-" + std::to_string(k), 1.0 * k, "output", body});
        if (!store.save(changes, 1'700'000'000'000 + i)) std::abort();
    }
}

struct Timing {
    double median_ms;
    std::size_t entries;
};

Timing first_page(int count) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumera-list-bench-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    store::ConversationStore store((dir / "conversations.sqlite3").string());
    fill(store, count);
    MainLoop main;
    host::CommandBridge bridge("t", {.on_worker = host::run_on_worker,
                                     .on_main = [&main](host::Task task) { main.post(std::move(task)); },
                                     .conversations = &store});
    const std::string message = R"({"token":"t","command":"list_conversations","args":{}})";
    std::vector<double> times;
    std::size_t entries = 0;
    for (int run = 0; run < 120; ++run) {
        std::promise<std::size_t> answered;
        const auto start = Clock::now();
        bridge.handle(message, true, host::Reply([&answered, &entries](const host::Answer& answer) {
                          if (!answer) std::abort();
                          entries = answer->at("conversations").size();
                          answered.set_value(host::encode_answer(answer).size());
                      }));
        answered.get_future().get();
        // The first runs warm the caches, as the app's earlier calls would.
        if (run >= 20)
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::filesystem::remove_all(dir);
    std::ranges::sort(times);
    return {times[times.size() / 2], entries};
}

}  // namespace

int main() {
    const auto one = first_page(1);
    const auto thousand = first_page(1000);
    std::printf(
        "list_conversations' first page, median of 100: 1 conversation %.3f ms (%zu listed), "
        "1,000 conversations %.3f ms (%zu listed)\n",
        one.median_ms, one.entries, thousand.median_ms, thousand.entries);
    const double ratio = thousand.median_ms / one.median_ms;
    std::printf("ratio 1,000 / 1: %.2f (target <= 2: %s)\n", ratio, ratio <= 2 ? "met" : "missed");
    return 0;
}
