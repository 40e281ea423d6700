/*
 * Spaces out the sends of a growing text. The source is read at the moment of sending, so the
 * changes that arrive while a timer is pending need no timer of their own.
 */
#include "gateway/pacer.h"

namespace lumera::gateway {

Pacer::Pacer(Progress sink, std::function<std::string()> source, Timer timer)
    : sink_(std::move(sink)), source_(std::move(source)), timer_(std::move(timer)) {}

void Pacer::changed() {
    if (closed_ || waiting_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_sent_ >= interval) return send();
    waiting_ = true;
    // A change 10 ms after the last send waits the remaining 20 ms. The weak pointer lets the
    // pacer be destroyed meanwhile, and it requires that a shared_ptr owns the pacer.
    timer_(last_sent_ + interval - now, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        self->waiting_ = false;
        if (!self->closed_) self->send();
    });
}

void Pacer::send() {
    std::string code = source_();
    // Set even when nothing new is sent, so decoding is spaced out as well.
    last_sent_ = std::chrono::steady_clock::now();
    if (code.size() == last_size_) return;  // the reply grew in its JSON only
    last_size_ = code.size();
    sink_(std::move(code));
}

}  // namespace lumera::gateway
