#pragma once
// Text from outside (a model service, a request path) on its way to the page or a log.

#include <string>
#include <string_view>

namespace lumera::common {

// The bytes as valid UTF-8: each ill-formed sequence (its longest valid-looking prefix, at
// least one byte) becomes one U+FFFD.
std::string valid_utf8(std::string_view bytes);

// Whether every byte is below 0x80, which is valid UTF-8 as it is. Reads eight bytes at a time:
// a reopened conversation's outputs are checked whole.
bool is_ascii(std::string_view bytes);

// At most about `limit` bytes of `text`, cut on a character boundary and marked with "..."
// when cut, so a fault can quote what it found without repeating a huge reply.
std::string shortened(std::string_view text, std::size_t limit);

}  // namespace lumera::common
