// Lumera's entry: no arguments, no settings file; the window runs until it is closed.

#include "host/app.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main() {
    const auto ran = lumera::host::run_app();
    if (!ran) {
        std::cerr << "Running the application failed: " << ran.error() << std::endl;
        return EXIT_FAILURE;
    }
    // Model requests may still be running on other threads; they are abandoned, not joined.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
