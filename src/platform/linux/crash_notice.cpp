/*
 * Shows a warning bar above a page that is no longer reloaded automatically, with a button that
 * runs the caller's reload function. The bar owns that function, so the two are freed together.
 */
#include "platform/linux/shell_parts.h"

#include <functional>
#include <string>
#include <utility>

namespace lumera::platform {
namespace {

const char* last_stop(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "its process crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it used more memory than the system allows";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "its process was ended";
    }
    // Reached when the engine reports a value the switch does not list.
    return "the engine gave no reason";
}

}  // namespace

// In the host's own widgets: the page is not there to say it.
void show_crash_loop_notice(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            std::function<void()> reload) {
    GtkWidget* column = gtk_widget_get_parent(GTK_WIDGET(view));
    // The bar is placed by box position, so without a box as the view's parent no notice is shown.
    if (!GTK_IS_BOX(column)) return;
    GtkWidget* bar = gtk_info_bar_new();
    GtkWidget* button = gtk_info_bar_add_button(GTK_INFO_BAR(bar), "Reload", GTK_RESPONSE_ACCEPT);
    gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);

    // Parsed as markup below. The inserted reasons are fixed strings without "<" or "&", so they
    // need no escaping; other text would.
    const std::string text = std::string(
                                 "<b>The page stopped unexpectedly</b>\nIt kept stopping, so it was not "
                                 "loaded again (the last time, ") +
                             last_stop(reason) + ").";
    GtkWidget* label = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(label), text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);

    // The signal handler takes a plain pointer, so the function lives on the heap and the bar's
    // object data deletes it when the bar goes.
    auto* held = new std::function<void()>(std::move(reload));
    g_object_set_data_full(G_OBJECT(bar), "lumera-reload", held,
                           [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* bar, gint, gpointer data) {
                         // Copied before the bar is destroyed, because destroying it can free the
                         // function that `data` points at.
                         const auto reload = *static_cast<std::function<void()>*>(data);
                         gtk_widget_destroy(GTK_WIDGET(bar));
                         reload();
                     }),
                     held);

    // Just above the page, below the menu bar.
    gint position = 0;
    // The bar takes the view's present position, which pushes the view down by one.
    gtk_container_child_get(GTK_CONTAINER(column), GTK_WIDGET(view), "position", &position, nullptr);
    gtk_box_pack_start(GTK_BOX(column), bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(column), bar, position);
    gtk_widget_show_all(bar);
    // Focus goes to the button after the bar is shown, so the keyboard can trigger the reload at
    // once.
    gtk_widget_grab_focus(button);
}

}  // namespace lumera::platform
