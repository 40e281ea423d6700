#pragma once

#include <functional>

namespace lumera::platform {

// Queues `task` to run on the main thread's event loop; safe from any thread, never inline.
void run_on_main(std::function<void()> task);

}  // namespace lumera::platform
