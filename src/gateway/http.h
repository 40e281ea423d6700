#pragma once
// The gateway's HTTP client: one I/O thread drives every exchange and every timer, so any
// number of model commands can wait at once without holding a thread each.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumera::gateway::http {

struct Request {
    std::string url;
    // Complete header lines ("name: value"). They may hold a credential: the engine wipes
    // its copies when the exchange ends.
    std::vector<std::string> headers;
    std::string body;
    // A reply body longer than this fails the exchange instead of exhausting memory. Model
    // replies are a few kilobytes of code; decoding one costs a small multiple of its size.
    std::size_t max_body = 16 * 1024 * 1024;
};

struct Response {
    long status = 0;
    std::string body;
};

struct Failure {
    enum class Stage {
        Build,  // the address is not an absolute URL with a host
        Send,   // no reply head arrived
        Body,   // the head arrived but the body could not be read to its end
    };
    Stage stage;
    std::string description;  // one line, e.g. "error sending request for url (...): ..."
};

using Result = std::expected<Response, Failure>;

class Engine {
public:
    // The process-wide engine; its thread starts with the first exchange or timer.
    static Engine& shared();

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // POSTs the request on a connection of its own; `done` runs once, on the I/O thread.
    void post(Request request, std::function<void(Result)> done);
    // Runs `action` on the I/O thread once `delay` has passed.
    void after(std::chrono::nanoseconds delay, std::function<void()> action);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumera::gateway::http
