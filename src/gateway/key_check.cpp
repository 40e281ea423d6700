#include "gateway/key_check.h"

namespace lumera::gateway {

std::optional<std::string> key_problem(std::string_view key, std::string_view key_name) {
    for (unsigned char c : key) {
        // A line break would end the header line; a tab may stand in a header value.
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return std::string(key_name) +
                   " contains a control character and cannot be sent; enter the key again in the settings";
        }
    }
    return std::nullopt;
}

}  // namespace lumera::gateway
