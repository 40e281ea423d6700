#include "platform/gpu.h"
#include "platform/linux/sandbox.h"
#include "platform/linux/shell_parts.h"

namespace lumera::platform {

std::expected<void, std::string> run_window(const ShellConfig& config) {
    // Docks match the window to the desktop entry by its X11 class (the entry's
    // StartupWMClass) or its Wayland application id (the program name), and show the icon the
    // entry names from the icon theme.
    g_set_prgname(config.app_id.c_str());
    start_sandbox_check();
    start_gpu_check();
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(
            std::string("cannot open a display (neither DISPLAY nor WAYLAND_DISPLAY works)"));
    }
    // After start-up, which sets the class from the program name.
    gdk_set_program_class(config.app_name.c_str());
    gtk_window_set_default_icon_name(config.app_id.c_str());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.app_name.c_str());
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    auto created = create_web_view(config, GTK_WINDOW(window));
    if (!created) {
        gtk_widget_destroy(window);
        return std::unexpected(created.error());
    }
    WebKitWebView* view = *created;
    if (config.quit_when_loaded) {
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED) gtk_main_quit();
                         }),
                         nullptr);
    }
    // Loading starts the web and network processes, which then start up while the window is
    // built around the view.
    webkit_web_view_load_uri(view, config.start_url.c_str());
    // The minimum belongs to the page's area, not to the window with its menu bar.
    gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);

    GtkWidget* menu_bar = create_menu_bar(config, GTK_WINDOW(window), view);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(column), menu_bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);

    gtk_widget_show_all(column);
    int menu_minimum = 0, menu_natural = 0;
    gtk_widget_get_preferred_height(menu_bar, &menu_minimum, &menu_natural);
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height + menu_natural);

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
    return {};
}

}  // namespace lumera::platform
