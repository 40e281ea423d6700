#include "host/reply.h"

#include <atomic>

namespace lumera::host {

struct Reply::Call {
    Deliver deliver;
    std::atomic<bool> answered{false};

    void answer(const Answer& answer) {
        if (!answered.exchange(true)) deliver(answer);
    }
    ~Call() { answer(std::unexpected(std::string("the host dropped this call without an answer"))); }
};

Reply::Reply(Deliver deliver) : call_(std::make_shared<Call>()) { call_->deliver = std::move(deliver); }

void Reply::operator()(const Answer& answer) const { call_->answer(answer); }

std::string encode_answer(const Answer& answer) {
    const nlohmann::json wire = answer ? nlohmann::json{{"ok", *answer}} : nlohmann::json{{"err", answer.error()}};
    return wire.dump();
}

}  // namespace lumera::host
