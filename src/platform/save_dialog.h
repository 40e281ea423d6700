#pragma once
// Asking the user where to save a file: the system's save dialog, or in test builds a fixed
// folder. Page exports and the web view's downloads both go through it.

#include <functional>
#include <optional>
#include <string>

namespace lumera::platform {

// Called once, on the main thread: the chosen path, or nullopt when the user cancelled.
using SavePathChosen = std::function<void(std::optional<std::string> path)>;
using ChooseSavePath = std::function<void(const std::string& suggested_name, SavePathChosen done)>;

// The system's save dialog over the application's window, offering `suggested_name` and
// asking before an existing file is replaced. Returns at once; call on the main thread.
void choose_save_path(const std::string& suggested_name, SavePathChosen done);

}  // namespace lumera::platform
