#pragma once
// Cuts a byte stream into lines, whatever boundaries the bytes arrive with.

#include <functional>
#include <string>
#include <string_view>

namespace lumera::gateway {

class LineBuffer {
public:
    using Visitor = std::function<bool(std::string_view line)>;

    // Hands `line` each line that `bytes` completes, without its "\n" or "\r\n"; stops at the
    // first false and gives it back. Only the unfinished line is kept between calls.
    bool feed(std::string_view bytes, const Visitor& line);
    // The stream has ended: hands over an unfinished last line, if any.
    bool finish(const Visitor& line);

private:
    std::string partial_;
};

}  // namespace lumera::gateway
