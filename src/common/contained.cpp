#include "common/contained.h"

#include "common/utf8.h"

#include <exception>

namespace lumera::common {

std::string escaped_failure() noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            return "unexpected failure: " + valid_utf8(error.what());
        } catch (...) {
        }
        return "unexpected failure";
    } catch (...) {
        // Not even the text could be made (out of memory): a fixed one needs nothing.
        return {};
    }
}

}  // namespace lumera::common
