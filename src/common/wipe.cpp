#include "common/wipe.h"

#include <nlohmann/json.hpp>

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

void wipe_strings(nlohmann::json& value) noexcept {
    if (value.is_string()) return wipe(value.get_ref<std::string&>());
    if (value.is_structured()) {
        for (auto& inner : value) wipe_strings(inner);
    }
}

}  // namespace lumera::common
