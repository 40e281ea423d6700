#pragma once
// The shared pool for the model commands: one worker per processor core, started when the
// first task arrives and kept for the life of the process. Workers are never joined: the
// process ends with the window, abandoning whatever is still running.

#include <functional>

namespace lumera::host {

void run_on_worker(std::function<void()> task);

}  // namespace lumera::host
