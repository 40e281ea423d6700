#pragma once
// Early answers: a command that fails before any exchange still answers on the I/O thread,
// as its contract promises, never on the caller's.

#include "gateway/gateway.h"
#include "gateway/http.h"

namespace lumera::gateway {

inline void answer_on_io_thread(http::Engine& engine, Reply reply, Answer answer) {
    engine.after(std::chrono::nanoseconds(0),
                 [reply = std::move(reply), answer = std::move(answer)] { reply(answer); });
}

}  // namespace lumera::gateway
