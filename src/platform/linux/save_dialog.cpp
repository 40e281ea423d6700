#include "platform/save_dialog.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/shell_parts.h"

#include <gtk/gtk.h>

namespace lumera::platform {
namespace {

// The folder of the last file saved, so a series of exports lands together.
std::string& last_folder() {
    static std::string folder;
    return folder;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Taken out first: dropping the dialog below releases the holder.
    SavePathChosen done = std::move(*static_cast<SavePathChosen*>(data));
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        GCharPtr chosen(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
        if (chosen) {
            path = chosen.get();
            GCharPtr folder(g_path_get_dirname(chosen.get()));
            last_folder() = folder.get();
        }
    }
    g_object_unref(dialog);
    done(std::move(path));
}

}  // namespace

// The application has one window; the dialog sits over whichever toplevel is active, or the
// first one shown, so it needs no handle passed down from the shell.
GtkWindow* application_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* chosen = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
            !gtk_widget_get_visible(GTK_WIDGET(window))) {
            continue;
        }
        if (gtk_window_is_active(window)) {
            chosen = window;
            break;
        }
        if (chosen == nullptr) chosen = window;
    }
    g_list_free(toplevels);
    return chosen;
}

void choose_save_path(const std::string& suggested_name, SavePathChosen done) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "Save File", application_window(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::string folder = !last_folder().empty() ? last_folder()
                               : downloads != nullptr ? downloads
                                                      : g_get_home_dir();
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    // Only local files: the host writes the chosen path itself.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // The holder lives as long as the dialog's connection, whether or not it is answered.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), new SavePathChosen(std::move(done)),
        [](gpointer data, GClosure*) { delete static_cast<SavePathChosen*>(data); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace lumera::platform
