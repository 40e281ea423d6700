/*
 * Sends downloads of a web context through the host's save dialog. Each new download gets its own
 * handlers, and the destination is supplied later, when the dialog's callback runs. The config is
 * passed as a bare pointer, so it must outlive the context's signals.
 */
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/shell_parts.h"

#include <iostream>

namespace lumera::platform {
namespace {

gboolean decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) {
    const auto& config = *static_cast<const ShellConfig*>(data);
    // Held until the user has answered; the download waits for its destination meanwhile.
    g_object_ref(download);
    config.choose_save_path(suggested_name, [download](std::optional<std::string> path) {
        // Takes over the reference added above and drops it on every return, so the callback must
        // run no more than once.
        GObjectPtr<WebKitDownload> held(download);
        if (!path) {
            webkit_download_cancel(download);
            return;
        }
        // The destination is set as a URI. The conversion yields null for a path that is not
        // absolute, and the download is then cancelled.
        GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
        if (!uri) {
            webkit_download_cancel(download);
            return;
        }
        // The user has confirmed replacing an existing file in the dialog.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri.get());
    });
    // TRUE tells the engine that the destination is being handled here, even though it is not
    // known yet.
    return TRUE;
}

void report_failure(WebKitDownload*, GError* error, gpointer) {
    // Cancelling is the user's choice, including a dismissed save dialog, so it is not reported as
    // a failure.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    std::cerr << "Download failed: " << error->message << std::endl;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(report_failure), nullptr);
}

}  // namespace

void route_downloads(WebKitWebContext* context, const ShellConfig& config) {
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                     const_cast<ShellConfig*>(&config));
}

}  // namespace lumera::platform
