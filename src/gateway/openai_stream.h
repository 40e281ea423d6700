#pragma once
// A streamed chat completion: the server-sent events of a text/event-stream reply, decoded
// as they arrive into the completion the command reads.

#include "gateway/event_stream.h"
#include "gateway/http.h"
#include "gateway/openai_reply.h"
#include "gateway/pacer.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace lumera::gateway::openai {

class CompletionStream : public http::BodySink {
public:
    // The code of the growing function call (or, without one, of the growing content) goes to
    // `progress` through a pacer.
    void report_to(Progress progress, Timer timer);

    bool wants(std::string_view content_type) override;
    bool take(std::string_view bytes) override;

    // Whether the reply came as a stream at all; if not, its body is in the response.
    bool taken() const { return taken_; }
    // Why the stream was refused part-way, if it was.
    const std::optional<std::string>& refusal() const { return failure_; }
    // The stream has ended: the completion it carried, or the command's failure text.
    std::expected<Completion, std::string> finish();

private:
    bool event(std::string_view data);

    EventStream events_;
    bool taken_ = false;
    bool complete_ = false;  // "[DONE]" or a finish reason arrived
    bool has_choices_ = false;
    bool has_call_ = false;
    std::string name_;
    std::string arguments_;
    std::string content_;
    std::optional<std::string> failure_;
    std::shared_ptr<Pacer> pacer_;
};

}  // namespace lumera::gateway::openai
