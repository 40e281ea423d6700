#include "platform/url_opener.h"

#include <glib.h>

namespace lumera::platform {

bool start_url_opener(const std::string& url) {
    // Started directly, never through a shell, so the address cannot become a command.
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the opener when it ends.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    return g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace lumera::platform
