/*
 * Runs HTTP exchanges with curl's multi interface on one background thread per engine. post()
 * checks the address, prepares a Transfer on the caller's thread and queues it; the loop adopts
 * it, drives it and calls its callback. A Transfer then ends in one of three ways: completed,
 * cancelled or silent too long. Timers run on the same thread and also carry failures found before
 * an exchange begins. A mutex guards the queues shared with callers, and callbacks run without it,
 * so they may start new work.
 */
#include "gateway/http.h"

#include "common/contained.h"
#include "common/wipe.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace lumera::gateway::http {
namespace {

using Clock = std::chrono::steady_clock;

// One exchange: owns its easy handle and everything curl reads from while it runs.
struct Transfer {
    Request request;
    std::function<void(Result)> done;
    std::string url;  // the address as curl normalised it, for failure texts
    // Nodes of a hand-made header list; curl keeps pointers to them, so the vector must not be
    // resized once configured.
    std::vector<curl_slist> header_nodes;
    CURL* easy = nullptr;
    Response response;
    char error[CURL_ERROR_SIZE] = {};
    // Separates a failure while reading the body from one in sending the request; see outcome().
    bool head_received = false;
    bool too_large = false;
    std::size_t received = 0;     // body bytes, kept or handed to the sink
    std::optional<bool> sinking;  // decided by the first body bytes
    bool sink_refused = false;
    // Renewed by each header line and body chunk; silence_deadline() counts from it.
    Clock::time_point last_heard{};

    // The handle goes first, as it still points at the header lines that are wiped next.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        for (std::string& line : request.headers) common::wipe(line);
    }
};

std::string size_text(std::size_t bytes) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    // 2097152 gives "2 MiB", while 1500000 is no whole number of mebibytes and gives "1500000
    // bytes".
    if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

bool sink_wants(const Transfer& transfer) {
    if (!transfer.request.sink) return false;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // The body of an error status is kept in the response even when a sink is set, so the caller
    // can read what the server said.
    if (status < 200 || status >= 300) return false;
    const char* type = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &type);
    return transfer.request.sink->wants(type ? type : "");
}

// Nothing may unwind through curl: a sink that throws has refused the body.
bool sink_takes(Transfer& transfer, std::string_view bytes) {
    try {
        return transfer.request.sink->take(bytes);
    } catch (...) {
        return false;
    }
}

std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_heard = Clock::now();
    // Counts sunk bytes as well as kept ones. With a limit of 10 and 8 received, a chunk of 2 is
    // taken and a chunk of 3 ends the transfer.
    if (transfer.received + size > transfer.request.max_body) {
        transfer.too_large = true;
        return 0;  // any short count makes curl abort the transfer
    }
    transfer.received += size;
    // Decided once, since a body must not be split between sink and response. A sink that throws
    // when asked counts as not wanting it.
    if (!transfer.sinking) {
        try {
            transfer.sinking = sink_wants(transfer);
        } catch (...) {
            transfer.sinking = false;
        }
    }
    if (*transfer.sinking) {
        if (sink_takes(transfer, std::string_view(data, size))) return size;
        transfer.sink_refused = true;
        return 0;
    }
    std::string& body = transfer.response.body;
    if (body.empty()) {
        // Room for the announced length at once: growing by doubling would hold the old
        // and the new buffer together, half again the reply's size.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            // The announced length is the server's word, so max_body caps what is reserved for it.
            body.reserve(std::min(static_cast<std::size_t>(announced), transfer.request.max_body));
        }
    }
    body.append(data, size);
    return size;
}

std::size_t on_header(char* data, std::size_t, std::size_t size, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    transfer.last_heard = Clock::now();
    std::string_view line(data, size);
    // The blank line closes a head.
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200) transfer.head_received = true;  // interim 1xx heads do not count
    }
    return size;
}

// Checks that the address is an absolute http(s) URL with a host and gives it normalised.
std::expected<std::string, std::string> checked_url(const std::string& address) {
    CURLU* url = curl_url();
    std::string problem;
    std::string normalised;
    if (CURLUcode code = curl_url_set(url, CURLUPART_URL, address.c_str(), 0); code != CURLUE_OK) {
        problem = curl_url_strerror(code);
    } else {
        char* scheme = nullptr;
        char* host = nullptr;
        char* full = nullptr;
        // The result needs no check here: on failure `scheme` stays null and is refused below.
        curl_url_get(url, CURLUPART_SCHEME, &scheme, 0);
        if (curl_url_get(url, CURLUPART_HOST, &host, 0) != CURLUE_OK || !host || !*host) {
            problem = "empty host";
        } else if (!scheme || (strcasecmp(scheme, "http") != 0 && strcasecmp(scheme, "https") != 0)) {
            problem = "URL scheme is not allowed";
        } else if (curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK) {
            normalised = full;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(full);
        if (problem.empty() && normalised.empty()) problem = "invalid URL";
    }
    curl_url_cleanup(url);
    if (!problem.empty()) return std::unexpected(problem);
    return normalised;
}

void configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    // One node more than the request's lines, for the "Expect:" line added below. The node
    // addresses are taken only after this resize.
    transfer.header_nodes.resize(transfer.request.headers.size() + 1);
    // The list points into the request's own lines, which are wiped afterwards, so curl's
    // list helpers never make copies of a credential that nobody clears.
    std::vector<std::string>& lines = transfer.request.headers;
    // Must precede the loop: growing the vector can move short strings, which would leave nodes
    // pointing at old buffers.
    lines.emplace_back("Expect:");  // no 100-continue round trip for large bodies
    for (std::size_t i = 0; i < lines.size(); ++i) {
        transfer.header_nodes[i].data = lines[i].data();
        transfer.header_nodes[i].next = i + 1 < lines.size() ? &transfer.header_nodes[i + 1] : nullptr;
    }
    curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (transfer.request.method == Method::Get) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // curl does not copy these bytes, so the body has to stay untouched in the Transfer until
        // the exchange ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.request.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer.request.body.size()));
    }
    // Zero or less leaves curl's own default, which is no overall limit.
    if (transfer.request.timeout.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(transfer.request.timeout.count()));
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.header_nodes.data());
    // Each command keeps its own connection and leaves none behind for a later one.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Lets curl refuse a reply whose announced length is too large; on_body catches those that
    // announce none.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer.request.max_body));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    // curl keeps this address, so a configured Transfer must stay where it is; only the unique_ptr
    // that owns it is passed around.
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.error);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
}

// An HTTP error status is still a success here: the caller gets the response and judges the
// status. A failure is sorted by the flags the callbacks set. Refusal and excess size come first,
// because both reach curl as a plain write error whose text would hide the cause.
Result outcome(Transfer& transfer, CURLcode code) {
    if (code == CURLE_OK) {
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.response.status);
        return std::move(transfer.response);
    }
    // The error buffer may be empty, in which case curl's general text for the code serves.
    std::string cause = transfer.error[0] ? transfer.error : curl_easy_strerror(code);
    if (transfer.sink_refused) {
        return std::unexpected(
            Failure{Failure::Stage::Body, "error decoding response body: the stream was refused"});
    }
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return std::unexpected(
            Failure{Failure::Stage::Body, "error decoding response body: the reply body is larger than " +
                                              size_text(transfer.request.max_body)});
    }
    if (transfer.head_received) {
        return std::unexpected(Failure{Failure::Stage::Body, "error decoding response body: " + cause});
    }
    return std::unexpected(
        Failure{Failure::Stage::Send, "error sending request for url (" + transfer.url + "): " + cause});
}

const Failure cancelled{Failure::Stage::Cancelled, "the request was cancelled"};
const Failure silent{Failure::Stage::Silent, "nothing arrived within the silence limit"};

bool is_pulled(const Transfer& transfer) {
    return transfer.request.abort && transfer.request.abort->pulled();
}

std::optional<Clock::time_point> silence_deadline(const Transfer& transfer) {
    // A limit of zero or less turns the silence check off.
    if (transfer.request.silence_limit.count() <= 0) return std::nullopt;
    return transfer.last_heard + transfer.request.silence_limit;
}

}  // namespace

bool has_media_type(std::string_view content_type, std::string_view type) {
    // Compares just the beginning and ignores case, so "Text/Event-Stream; charset=utf-8" matches
    // "text/event-stream".
    return content_type.size() >= type.size() &&
           strncasecmp(content_type.data(), type.data(), type.size()) == 0;
}

void Abort::pull() {
    // The flag is set before the engine is looked up, while post() does the reverse, so at least
    // one side notices the other. Without an engine the flag alone remains, for a later post() to
    // find.
    pulled_.store(true);
    if (Engine* engine = engine_.load()) engine->wake();
}

// The mutex guards incoming, timers, stopping and the starting of the thread. The transfers in
// `running` belong to the loop, and the destructor touches them only after joining it.
struct Engine::State {
    std::mutex mutex;
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::multimap<Clock::time_point, std::function<void()>> timers;
    bool stopping = false;
    std::thread thread;
    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> running;  // I/O thread only

    // The caller must hold the mutex, or two callers could both start a thread. The wakeup cuts
    // short a poll already under way, so new work need not wait for its timeout.
    void start_locked() {
        if (!thread.joinable()) thread = std::thread([this] { loop(); });
        curl_multi_wakeup(multi);
    }

    void loop() {
        for (;;) {
            // Work is moved into these locals under the lock and handled after its release. An
            // action that calls after() or post() would otherwise lock the mutex twice.
            std::vector<std::unique_ptr<Transfer>> arrived;
            std::vector<std::function<void()>> due;
            {
                std::lock_guard lock(mutex);
                // Stopping drops queued transfers and timers without running them.
                if (stopping) return;
                arrived.swap(incoming);
                const auto now = Clock::now();
                // Timers are sorted by time, so the first one not yet due ends the search; those
                // with equal times run in the order they were added.
                while (!timers.empty() && timers.begin()->first <= now) {
                    due.push_back(std::move(timers.begin()->second));
                    timers.erase(timers.begin());
                }
            }
            for (auto& transfer : arrived) {
                // Silence is counted from here, so time spent waiting in the queue is not held
                // against the server.
                transfer->last_heard = Clock::now();
                curl_multi_add_handle(multi, transfer->easy);
                running.emplace(transfer->easy, std::move(transfer));
            }
            // Nothing a callback throws may end this thread: every command waits on it.
            for (auto& action : due) common::run_contained(action);
            // Checked before the silence limit, so an exchange that is both pulled and overdue is
            // reported as cancelled.
            finish_early(cancelled, is_pulled);
            finish_early(silent, [now = Clock::now()](const Transfer& transfer) {
                auto deadline = silence_deadline(transfer);
                return deadline && *deadline <= now;
            });

            int still_running = 0;
            curl_multi_perform(multi, &still_running);
            finish_completed();
            // Sleeps until a socket is ready, a wakeup arrives or the nearest deadline passes.
            curl_multi_poll(multi, nullptr, 0, poll_timeout_ms(), nullptr);
        }
    }

    void finish_completed() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            // Copied before the handle is removed, as curl's message does not survive the removal.
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, easy);
            auto node = running.extract(easy);
            std::unique_ptr<Transfer> transfer = std::move(node.mapped());
            auto done = std::move(transfer->done);
            // Has to run before the reset below, since it reads the handle, the error text and the
            // response out of the transfer.
            Result result = outcome(*transfer, code);
            transfer.reset();  // the connection is closed and the headers wiped before replying
            common::run_contained([&] { done(std::move(result)); });
        }
    }

    // Removing an unfinished transfer closes its connection, so the service sees it go.
    template <class Ends>
    void finish_early(const Failure& failure, const Ends& ends) {
        for (auto it = running.begin(); it != running.end();) {
            if (!ends(*it->second)) {
                ++it;
                continue;
            }
            curl_multi_remove_handle(multi, it->first);
            std::unique_ptr<Transfer> transfer = std::move(it->second);
            // The iterator moves on before the callback runs. A post() from the callback fills
            // `incoming`, not `running`, so the walk is not disturbed.
            it = running.erase(it);
            auto done = std::move(transfer->done);
            transfer.reset();
            common::run_contained([&] { done(std::unexpected(failure)); });
        }
    }

    // Takes the nearest of curl's own timer, the silence deadlines and the first queued timer, or
    // 1000 ms when there is none. With no curl timer, a silence deadline in 250.2 ms and a queued
    // timer in 39.5 ms, the candidates are 1000, 251 and 40, so the result is 40.
    int poll_timeout_ms() {
        long curl_ms = -1;
        curl_multi_timeout(multi, &curl_ms);
        long timeout = curl_ms < 0 ? 1000 : curl_ms;
        std::lock_guard lock(mutex);
        // Something was queued after the loop emptied the list, so it must not sleep first.
        if (!incoming.empty()) return 0;
        for (const auto& [easy, transfer] : running) {
            if (auto deadline = silence_deadline(*transfer)) {
                // Rounded up, as rounding down would wake the loop just short of the deadline and
                // have it spin with zero timeouts.
                auto until = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                timeout = std::min<long>(timeout, std::max<long>(0, until.count()));
            }
        }
        if (!timers.empty()) {
            auto until = std::chrono::ceil<std::chrono::milliseconds>(timers.begin()->first - Clock::now());
            timeout = std::min<long>(timeout, std::max<long>(0, until.count()));
        }
        return static_cast<int>(timeout);
    }
};

Engine& Engine::shared() {
    static Engine engine;
    return engine;
}

Engine::Engine() : state_(std::make_unique<State>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    state_->multi = curl_multi_init();
}

Engine::~Engine() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock and followed by a wakeup, so a sleeping loop sees it promptly. A pass
        // in progress is finished first, callbacks included.
        state_->stopping = true;
        curl_multi_wakeup(state_->multi);
    }
    // After the join no other thread uses `running`, so it can be emptied here. Handles leave the
    // multi handle before their transfers clean them up, and the multi handle goes last.
    if (state_->thread.joinable()) state_->thread.join();
    // Exchanges still running are abandoned without an answer, as at the end of the process.
    for (auto& [easy, transfer] : state_->running) curl_multi_remove_handle(state_->multi, easy);
    state_->running.clear();
    state_->incoming.clear();
    curl_multi_cleanup(state_->multi);
}

// Work is refused before a curl handle is made when the address is bad or the abort is already
// pulled. Both refusals go through after(), which locks the mutex itself, so post() must not take
// the lock until it queues the transfer.
void Engine::post(Request request, std::function<void(Result)> done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    auto url = checked_url(transfer->request.url);
    if (!url) {
        // Answered on the I/O thread like every other outcome.
        auto failure = Failure{Failure::Stage::Build, "builder error: " + url.error()};
        after(std::chrono::nanoseconds(0),
              [done = std::move(transfer->done), failure] { done(std::unexpected(failure)); });
        return;
    }
    if (const auto& abort = transfer->request.abort) {
        // Registered before the check: a pull that misses this engine is seen by the check.
        abort->engine_.store(this);
        if (abort->pulled()) {
            after(std::chrono::nanoseconds(0),
                  [done = std::move(transfer->done)] { done(std::unexpected(cancelled)); });
            return;
        }
    }
    transfer->url = std::move(*url);
    transfer->easy = curl_easy_init();
    // Done on the caller's thread, before the transfer is queued; from then on the loop owns it.
    configure(*transfer);
    std::lock_guard lock(state_->mutex);
    state_->incoming.push_back(std::move(transfer));
    state_->start_locked();
}

void Engine::wake() {
    std::lock_guard lock(state_->mutex);
    curl_multi_wakeup(state_->multi);
}

// A delay of zero makes the action due on the loop's next pass, so even then it does not run
// inside this call. The delay is a minimum, as the action waits for whatever the loop is doing.
void Engine::after(std::chrono::nanoseconds delay, std::function<void()> action) {
    std::lock_guard lock(state_->mutex);
    state_->timers.emplace(Clock::now() + delay, std::move(action));
    state_->start_locked();
}

}  // namespace lumera::gateway::http
