#include "gateway/line_buffer.h"

namespace lumera::gateway {
namespace {

std::string_view without_return(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool LineBuffer::feed(std::string_view bytes, const Visitor& line) {
    for (std::size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
        bool more = true;
        if (partial_.empty()) {
            more = line(without_return(bytes.substr(0, end)));
        } else {
            partial_.append(bytes.substr(0, end));
            more = line(without_return(partial_));
            // Released, not cleared: a line of megabytes must not keep its buffer for the rest
            // of the stream, while what was decoded from it is read.
            std::string().swap(partial_);
        }
        bytes.remove_prefix(end + 1);
        if (!more) return false;
    }
    partial_.append(bytes);
    return true;
}

bool LineBuffer::finish(const Visitor& line) {
    if (partial_.empty()) return true;
    std::string last = std::move(partial_);
    partial_.clear();
    return line(without_return(last));
}

}  // namespace lumera::gateway
