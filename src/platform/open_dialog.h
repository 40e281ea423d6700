#pragma once
// Asking the user for one existing file: the system's open dialog. The page's own file
// choosers go through the web view; this is for the host's questions ("Locate <name>").

#include <functional>
#include <optional>
#include <string>

namespace lumera::platform {

// Called once, on the main thread: the chosen path, or nullopt when the user cancelled.
using OpenPathChosen = std::function<void(std::optional<std::string> path)>;
using ChooseOpenPath = std::function<void(const std::string& title, OpenPathChosen done)>;

// Returns at once; call on the main thread.
void choose_open_path(const std::string& title, OpenPathChosen done);

}  // namespace lumera::platform
