#pragma once
// WebKit runs the page's web process inside a bubblewrap sandbox, with xdg-dbus-proxy
// filtering its D-Bus traffic.

#include <webkit2/webkit2.h>

#include <expected>
#include <string>

namespace lumera::platform {

// Starts the check enable_sandbox() makes on a thread of its own: bubblewrap's trial costs
// about as much as GTK's start, so the two run side by side. Called once, before GTK starts.
void start_sandbox_check();

// Turns the sandbox on for every web process of `context`, after checking that it can start
// here: WebKit aborts the whole process when it cannot. The failure is one line naming the
// reason and WebKit's own WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS, which the user may set
// to run without it (then nothing is checked). Waits for the check started above, or makes it
// here when none was started.
std::expected<void, std::string> enable_sandbox(WebKitWebContext* context);

}  // namespace lumera::platform
