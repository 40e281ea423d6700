// Lumera's entry: no arguments, no settings file; the window runs until it is closed.

#include "common/allocator.h"
#include "host/app.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main() {
    lumera::common::keep_large_buffers_mapped();
    const auto ran = lumera::host::run_app();
    if (!ran) {
        std::cerr << "Running the application failed: " << ran.error() << std::endl;
        return EXIT_FAILURE;
    }
    // Model requests may still be running on other threads; they are abandoned, not joined.
    // What they hold lives until the process ends, so ending it here only skips the wait.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
