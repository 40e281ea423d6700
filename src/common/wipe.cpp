#include "common/wipe.h"

#include <string.h>

namespace lumera::common {

void wipe(void* data, std::size_t size) noexcept {
    if (data != nullptr) explicit_bzero(data, size);
}

void wipe(std::string& text) noexcept {
    // Includes the terminating byte and, for short strings, the whole inline buffer.
    wipe(text.data(), text.capacity() + 1);
    text.clear();
}

}  // namespace lumera::common
