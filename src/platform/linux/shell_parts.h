#pragma once
// The pieces of the GTK window shell, assembled by window.cpp.

#include "platform/window_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>

namespace lumera::platform {

// The web view with the app origin, the bridge, the sandbox and the navigation policy in
// place. It lives as long as `window`; closing it from automation destroys the window. Fails
// when the sandbox cannot start here.
std::expected<WebKitWebView*, std::string> create_web_view(const ShellConfig& config, GtkWindow* window);

// Sends every download the web view starts through the config's save chooser.
void route_downloads(WebKitWebContext* context, const ShellConfig& config);

// The page's file inputs open the system's chooser from the host, which so learns the paths
// chosen (the config's on_files_chosen) before the page sees the files.
void handle_file_choosers(WebKitWebView* view, const ShellConfig& config);

// The toplevel dialogs sit over: the active window, or the first one shown.
GtkWindow* application_window();
// Says above the web view that its page kept stopping and was left stopped, with the engine's
// reason for the last stop and a "Reload" button (focused) that calls `reload`.
void show_crash_loop_notice(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            std::function<void()> reload);

// The window's menu bar: Lumera, File, Edit, View and Window menus.
GtkWidget* create_menu_bar(const ShellConfig& config, GtkWindow* window, WebKitWebView* view);

}  // namespace lumera::platform
