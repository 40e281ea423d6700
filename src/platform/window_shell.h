#pragma once
// The web-view window shell: one window with a menu bar and a web view that shows the page,
// serves a custom scheme from memory and carries page calls to the host.

#include "platform/save_dialog.h"

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace lumera::platform {

// Hands the page an event the host starts on its own (an answer's progress); main thread only.
// An event after the page has gone is dropped.
using PagePush = std::function<void(const std::string& event)>;

struct PageResponse {
    std::string body;
    std::string content_type;
    std::string content_security_policy;  // none when empty
    int status = 200;
};

struct ShellConfig {
    std::string app_name;  // window title, menu texts and the window's class
    std::string app_id;    // the desktop entry's id: the window's application id and icon name
    std::string version;   // the About panel
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;

    std::string scheme;       // the app origin's scheme, served by `serve`
    std::string app_origin;   // e.g. "lumera://app"; sent as Access-Control-Allow-Origin
    std::string page_origin;  // where the page lives: the app origin or a dev server
    std::string start_url;
    std::string data_directory;   // persistent website data (local storage), private to the user
    std::string cache_directory;  // the web view's HTTP cache

    bool quit_when_loaded = false;  // start-up benchmark: end as soon as the page has loaded

    std::vector<std::string> top_frame_scripts;  // injected before any page script
    std::string message_handler;                 // window.webkit.messageHandlers.<name>

    // Called on a worker thread for every request to the app origin, several at once.
    std::function<PageResponse(const std::string& uri)> serve;
    // Called on the main thread for every page call; `trusted` is false when the view shows
    // a page off the page origin. `reply` may be called from any thread, exactly once.
    std::function<void(const std::string& message, bool trusted, std::function<void(std::string)> reply)>
        on_message;
    // Called on the main thread with the paths the user chose in a file chooser the page opened.
    std::function<void(std::vector<std::string> paths)> on_files_chosen;
    // Called once the web view exists, with the way to push events to its page: each goes as
    // the argument `event` (a text) to the script `push_receiver`.
    std::function<void(PagePush)> connect_push;
    std::string push_receiver;
    // Where a download the web view starts is saved; it is cancelled when the user declines.
    ChooseSavePath choose_save_path;
};

// Runs the window until it is closed or the user quits. Fails when the window or the web
// view cannot be created (no display, for one) or the page's sandbox cannot start.
std::expected<void, std::string> run_window(const ShellConfig& config);

}  // namespace lumera::platform
