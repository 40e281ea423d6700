#pragma once
// A streamed Ollama chat reply: its NDJSON lines, decoded as they arrive into the one reply
// the command reads, the content of every line joined.

#include "gateway/http.h"
#include "gateway/line_buffer.h"
#include "gateway/ollama_reply.h"
#include "gateway/pacer.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace lumera::gateway::ollama {

class ChatStream : public http::BodySink {
public:
    // The code of the growing content goes to `progress` through a pacer.
    void report_to(Progress progress, Timer timer);

    bool wants(std::string_view content_type) override;
    bool take(std::string_view bytes) override;

    // Whether the reply came as a stream at all; if not, its body is in the response.
    bool taken() const { return taken_; }
    // Why the stream was refused part-way, if it was.
    const std::optional<std::string>& refusal() const { return failure_; }
    // The stream has ended: the reply it carried (the last line's, with all the content), or
    // the command's failure text.
    std::expected<Response, std::string> finish();

private:
    bool line(std::string_view text);

    LineBuffer lines_;
    bool taken_ = false;
    std::string content_;
    std::optional<Response> last_;  // the line that said it was done
    std::optional<std::string> failure_;
    std::shared_ptr<Pacer> pacer_;
};

}  // namespace lumera::gateway::ollama
