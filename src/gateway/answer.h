#pragma once
// Early answers: a command that fails before any exchange still answers on the I/O thread,
// as its contract promises, never on the caller's.

#include "common/contained.h"
#include "gateway/gateway.h"
#include "gateway/http.h"

namespace lumera::gateway {

// The answer `work` makes; a failure it lets escape becomes the failure text, so a reply no
// one foresaw still ends its one command and nothing else.
template <class Work>
Answer contained_answer(Work&& work) {
    try {
        return work();
    } catch (...) {
        return std::unexpected(common::escaped_failure());
    }
}

inline void answer_on_io_thread(http::Engine& engine, Reply reply, Answer answer) {
    engine.after(std::chrono::nanoseconds(0),
                 [reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
}

}  // namespace lumera::gateway
