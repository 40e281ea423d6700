// Baseline for the start-up and idle-memory benchmarks: one WebKitGTK window that loads the
// page given as its first argument and ends as soon as the page has loaded, or, with
// "--stay", stays open until it is killed.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    const bool stay = argc == 3 && std::string_view(argv[2]) == "--stay";
    if ((argc != 2 && !stay) || !gtk_init_check(nullptr, nullptr)) {
        std::fputs("usage: lumera_bench_minimal_window <page uri> [--stay] (needs a display)\n", stderr);
        return EXIT_FAILURE;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 960, 600);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    if (!stay) {
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED) gtk_main_quit();
                         }),
                         nullptr);
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}
