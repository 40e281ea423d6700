/*
 * Opens native file dialogs for two callers: file inputs in the page and the host's own request
 * for a single path. Both build the dialog the same way, show it without blocking, and finish in a
 * response handler. That handler releases the dialog, and whatever has to survive until the answer
 * travels as the signal's data.
 */
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/shell_parts.h"
#include "platform/open_dialog.h"

#include <vector>

namespace lumera::platform {
namespace {

// The caller owns the returned reference. No widget holds a native dialog, so the response
// handlers must unref it themselves.
GtkFileChooserNative* new_open_dialog(const char* title, bool multiple) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title, application_window(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
    // The host reads the chosen paths itself.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    return dialog;
}

// The list and its strings belong to the caller, so they are copied and then freed together.
std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = names; item != nullptr; item = item->next) {
        paths.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(names, g_free);
    return paths;
}

// Allocated when the dialog opens and deleted by on_page_choice. The config is only borrowed and
// has to outlive the dialog.
struct PageChoice {
    const ShellConfig* config;
    WebKitFileChooserRequest* request;  // held until answered
};

void on_page_choice(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* choice = static_cast<PageChoice*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        auto paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
        // These pointers borrow from `paths`, which must stay alive and unchanged until the
        // request has been answered. The engine finds the end of the array by its null entry.
        std::vector<const gchar*> files;
        for (const auto& path : paths) files.push_back(path.c_str());
        files.push_back(nullptr);
        // The host knows the paths before the page's change event can ask for them.
        if (choice->config->on_files_chosen) choice->config->on_files_chosen(paths);
        webkit_file_chooser_request_select_files(choice->request, files.data());
    } else {
        // Any response other than accept cancels the request, so the page's input is not left
        // waiting.
        webkit_file_chooser_request_cancel(choice->request);
    }
    // Balances the reference taken in on_run_file_chooser; the request must not be used after
    // this.
    g_object_unref(choice->request);
    delete choice;
    g_object_unref(dialog);
}

gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    const bool multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE;
    GtkFileChooserNative* dialog = new_open_dialog(multiple ? "Open Files" : "Open File", multiple);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    // The input's accepted types first; any file can still be picked, and the page says why
    // it refuses one it cannot read.
    if (GtkFileFilter* accepted = webkit_file_chooser_request_get_mime_types_filter(request)) {
        gtk_file_filter_set_name(accepted, "Accepted files");
        gtk_file_chooser_add_filter(chooser, accepted);
        GtkFileFilter* any = gtk_file_filter_new();
        gtk_file_filter_set_name(any, "All files");
        gtk_file_filter_add_pattern(any, "*");
        gtk_file_chooser_add_filter(chooser, any);
        // Adding filters only lists them; this makes the accepted types the one selected when the
        // dialog opens.
        gtk_file_chooser_set_filter(chooser, accepted);
    }
    auto* choice = new PageChoice{static_cast<const ShellConfig*>(data), request};
    // The request has to outlast this handler, since the answer comes after it has returned.
    g_object_ref(request);
    g_signal_connect(dialog, "response", G_CALLBACK(on_page_choice), choice);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    // TRUE stops the engine's default chooser from opening as well.
    return TRUE;
}

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Taken out first: dropping the dialog below releases the holder.
    OpenPathChosen done = std::move(*static_cast<OpenPathChosen*>(data));
    // Stays empty on cancel, and also when the dialog accepts but has no local file name to give.
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (chosen) path = chosen.get();
    }
    g_object_unref(dialog);
    // Called last, with the dialog already released, so the callback may open another dialog.
    done(std::move(path));
}

}  // namespace

void handle_file_choosers(WebKitWebView* view, const ShellConfig& config) {
    g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser),
                     const_cast<ShellConfig*>(&config));
}

// Returns while the dialog is still open; `done` later receives the path, or nothing if the user
// cancelled.
void choose_open_path(const std::string& title, OpenPathChosen done) {
    GtkFileChooserNative* dialog = new_open_dialog(title.c_str(), false);
    // The holder lives as long as the dialog's connection, whether or not it is answered.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_open_response), new OpenPathChosen(std::move(done)),
        [](gpointer data, GClosure*) { delete static_cast<OpenPathChosen*>(data); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace lumera::platform
