#include "gateway/console.h"

#include "common/literal.h"

#include <cstdio>

namespace lumera::gateway {

Console standard_output() {
    return [](std::string_view label, std::optional<std::string_view> value) {
        const auto write = [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); };
        // The stream's lock keeps lines of concurrent commands from interleaving while a long
        // value is written piece by piece.
        struct Locked {
            Locked() { flockfile(stdout); }
            ~Locked() { funlockfile(stdout); }
        } locked;
        write(label);
        if (value) common::quote_literal(*value, write);
        write("\n");
        std::fflush(stdout);
    };
}

}  // namespace lumera::gateway
