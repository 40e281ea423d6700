#include "gateway/console.h"

#include <cstdio>
#include <string>

namespace lumera::gateway {

Console standard_output() {
    return [](std::string_view line) {
        std::string text(line);
        text += '\n';
        // One write per line keeps lines of concurrent commands from interleaving.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
}

}  // namespace lumera::gateway
