#include "host/reply.h"

#include "common/contained.h"
#include "common/wipe.h"

#include <atomic>

namespace lumera::host {

struct Reply::Call {
    // One of the two is set.
    Deliver deliver;
    DeliverText deliver_text;
    std::atomic<bool> answered{false};

    void answer(const Answer& answer) {
        answer_with([&] {
            if (deliver_text)
                deliver_text(encode_answer(answer));
            else
                deliver(answer);
        });
    }
    void answer(Encoded answer) {
        answer_with([&] {
            if (deliver_text)
                deliver_text("{\"ok\":" + std::move(answer.json) + "}");
            else
                deliver(nlohmann::json::parse(answer.json));
        });
    }
    template <typename Send>
    void answer_with(const Send& send) {
        if (answered.exchange(true)) return;
        try {
            send();
        } catch (...) {
            // The answer could not be delivered as it was: the page gets its failure instead.
            const Answer failure = std::unexpected(common::escaped_failure());
            common::run_contained(
                [&] { deliver_text ? deliver_text(encode_answer(failure)) : deliver(failure); });
        }
    }
    ~Call() { answer(std::unexpected(std::string("the host dropped this call without an answer"))); }
};

Reply::Reply(std::shared_ptr<Call> call) : call_(std::move(call)) {}

Reply::Reply(Deliver deliver) : call_(std::make_shared<Call>()) { call_->deliver = std::move(deliver); }

Reply Reply::as_text(DeliverText deliver) {
    auto call = std::make_shared<Call>();
    call->deliver_text = std::move(deliver);
    return Reply(std::move(call));
}

void Reply::operator()(const Answer& answer) const { call_->answer(answer); }

void Reply::operator()(Encoded answer) const { call_->answer(std::move(answer)); }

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
