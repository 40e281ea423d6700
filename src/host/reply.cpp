#include "host/reply.h"

#include "common/contained.h"
#include "common/wipe.h"

#include <atomic>

namespace lumera::host {

struct Reply::Call {
    Deliver deliver;
    std::atomic<bool> answered{false};

    void answer(const Answer& answer) {
        if (answered.exchange(true)) return;
        try {
            deliver(answer);
        } catch (...) {
            // The answer could not be delivered as it was: the page gets its failure instead.
            const std::string failure = common::escaped_failure();
            common::run_contained([&] { deliver(std::unexpected(failure)); });
        }
    }
    ~Call() { answer(std::unexpected(std::string("the host dropped this call without an answer"))); }
};

Reply::Reply(Deliver deliver) : call_(std::make_shared<Call>()) { call_->deliver = std::move(deliver); }

void Reply::operator()(const Answer& answer) const { call_->answer(answer); }

std::string encode_answer(const Answer& answer) {
    nlohmann::json wire = answer ? nlohmann::json{{"ok", *answer}} : nlohmann::json{{"err", answer.error()}};
    // A service can send any bytes; the page only ever receives valid UTF-8, with U+FFFD in
    // place of what was not.
    auto text = wire.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The answer may be the key; this copy goes at once, the text when it has been delivered.
    common::wipe_strings(wire);
    return text;
}

}  // namespace lumera::host
