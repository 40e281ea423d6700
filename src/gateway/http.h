#pragma once
// The gateway's HTTP client: one I/O thread drives every exchange and every timer, so any
// number of model commands can wait at once without holding a thread each.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumera::gateway::http {

class Engine;

// Stops the exchanges posted with it: one running is torn down (its connection closed) and
// answers with a Cancelled failure, one posted later fails at once. Any thread may pull it.
class Abort {
public:
    void pull();
    bool pulled() const { return pulled_.load(); }

private:
    friend class Engine;
    std::atomic<bool> pulled_{false};
    std::atomic<Engine*> engine_{nullptr};  // the engine to wake, once something was posted
};

enum class Method { Post, Get };

// Takes a successful reply's body piece by piece as it arrives instead of Response::body, so
// a streamed answer is decoded while the service is still writing it.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Asked once, when the first bytes of a 2xx body arrive: whether to take this body, by its
    // media type. A body not taken is kept whole in Response::body as usual.
    virtual bool wants(std::string_view content_type) = 0;
    // The next bytes of the body; false stops the exchange with a Body failure.
    virtual bool take(std::string_view bytes) = 0;
};

// Whether a Content-Type value starts with the media type `type`, in any case (parameters such
// as a charset may follow).
bool has_media_type(std::string_view content_type, std::string_view type);

struct Request {
    std::string url;
    Method method = Method::Post;
    // Complete header lines ("name: value"). They may hold a credential: the engine wipes
    // its copies when the exchange ends.
    std::vector<std::string> headers;
    std::string body;
    // A reply body longer than this fails the exchange instead of exhausting memory. Model
    // replies are a few kilobytes of code; decoding one costs a small multiple of its size.
    std::size_t max_body = 16 * 1024 * 1024;
    // Zero waits as long as the service takes.
    std::chrono::milliseconds timeout{0};
    std::shared_ptr<Abort> abort{};
    std::shared_ptr<BodySink> sink{};
    // Zero never gives up on a quiet connection; otherwise the longest the service may send
    // nothing at all, from the request on, before the exchange fails as Silent.
    std::chrono::milliseconds silence_limit{0};
};

struct Response {
    long status = 0;
    std::string body;
};

struct Failure {
    enum class Stage {
        Build,      // the address is not an absolute URL with a host
        Send,       // no reply head arrived
        Body,       // the head arrived but the body could not be read to its end
        Cancelled,  // its Abort was pulled
        Silent,     // nothing arrived for the request's silence limit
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

    // Sends the request on a connection of its own; `done` runs once, on the I/O thread.
    void post(Request request, std::function<void(Result)> done);
    // Runs `action` on the I/O thread once `delay` has passed.
    void after(std::chrono::nanoseconds delay, std::function<void()> action);

private:
    friend class Abort;
    void wake();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumera::gateway::http
