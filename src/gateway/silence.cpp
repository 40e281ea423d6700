/*
 * Gives the silence limit in milliseconds; test builds read the environment anew on each call.
 */
#include "gateway/silence.h"

#include <cstdlib>
#include <string>

namespace lumera::gateway {

std::chrono::milliseconds silence_limit() {
#ifdef LUMERA_TEST_HOOKS
    // An empty variable counts as unset.
    if (const char* shortened = std::getenv("LUMERA_TEST_SILENCE_MS"); shortened && *shortened) {
        return std::chrono::milliseconds(std::strtol(shortened, nullptr, 10));
    }
#endif
    return std::chrono::seconds(60);
}

}  // namespace lumera::gateway
