/*
 * Joins a streamed chat reply into one Response: take cuts the bytes into lines, line decodes them
 * and gathers the content, and finish puts the whole text into the done line's record.
 */
#include "gateway/ollama_stream.h"

#include "gateway/partial_code.h"

namespace lumera::gateway::ollama {

void ChatStream::report_to(Progress progress, Timer timer) {
    pacer_ = std::make_shared<Pacer>(
        std::move(progress), [this] { return code_so_far(content_); }, std::move(timer));
}

bool ChatStream::wants(std::string_view content_type) {
    taken_ = http::has_media_type(content_type, "application/x-ndjson");
    return taken_;
}

bool ChatStream::take(std::string_view bytes) {
    return lines_.feed(bytes, [this](std::string_view text) { return line(text); });
}

bool ChatStream::line(std::string_view text) {
    // Blank lines, and whatever follows the done line, are passed over without being decoded.
    if (text.find_first_not_of(" \t\r") == std::string_view::npos || last_) return true;
    auto response = decode_response(text);
    if (!response) {
        failure_ = body_failure(response.error());
        return false;
    }
    if (!response->message.content.empty()) {
        content_ += response->message.content;
        if (pacer_) pacer_->changed();
    }
    if (response->done) last_ = std::move(*response);
    return true;
}

std::expected<Response, std::string> ChatStream::finish() {
    if (pacer_) pacer_->close();
    // A last line without a newline is still held in lines_; it may be the done line, so it is
    // read before last_ is checked.
    if (!failure_) lines_.finish([this](std::string_view text) { return line(text); });
    if (failure_) return std::unexpected(std::move(*failure_));
    if (!last_) return std::unexpected(body_failure("the reply stream ended before the reply was complete"));
    // The done line's own content was already appended by line, so replacing it loses nothing.
    last_->message.content = std::move(content_);
    return std::move(*last_);
}

}  // namespace lumera::gateway::ollama
