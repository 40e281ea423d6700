/*
 * Builds the window's GTK menu bar and carries out what its items do. create_menu_bar makes one
 * MenuContext, ties it to the window and hands the same pointer to the items. A click or a bound
 * key fires "activate", whose handler reads the action stored on the item and calls it with that
 * context. Window actions work on the GtkWindow, while editing actions send a command to the web
 * view. Keys are either bound to the window's accelerator group or merely shown beside an item.
 */
#include "platform/linux/shell_parts.h"

#include <string>

namespace lumera::platform {
namespace {

// Borrowed pointers: what they point to must stay alive while an item can be activated, and
// deleting the context frees none of it.
struct MenuContext {
    const ShellConfig* config;
    GtkWindow* window;
    WebKitWebView* view;
};

using Action = void (*)(MenuContext&);

GtkWidget* add_item(GtkWidget* menu, const std::string& label, MenuContext* context, Action action) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    // The action points to code, so it needs no free function. Keeping it on the item leaves the
    // signal's one data slot for the shared context.
    g_object_set_data(G_OBJECT(item), "lumera-action", reinterpret_cast<gpointer>(action));
    // The plus turns the captureless lambda into a plain function pointer, which G_CALLBACK can
    // cast.
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* self, gpointer data) {
                         auto action =
                             reinterpret_cast<Action>(g_object_get_data(G_OBJECT(self), "lumera-action"));
                         action(*static_cast<MenuContext*>(data));
                     }),
                     context);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    return item;
}

// A key that the window handles before the page sees it.
void bind_key(GtkWidget* item, GtkAccelGroup* keys, guint key, GdkModifierType mods) {
    gtk_widget_add_accelerator(item, "activate", keys, key, mods, GTK_ACCEL_VISIBLE);
}

// Editing keys stay with the page, which handles them natively in its text fields and
// code editor; the menu only shows them and sends the same command when clicked.
void show_key(GtkWidget* item, guint key, GdkModifierType mods) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
}

void add_separator(GtkWidget* menu) {
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
}

// Returns the submenu rather than the bar's own item, so that callers can append to it directly.
GtkWidget* add_menu(GtkWidget* bar, const char* title) {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* top = gtk_menu_item_new_with_label(title);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    return menu;
}

void show_about(MenuContext& c) {
    gtk_show_about_dialog(c.window, "program-name", c.config->app_name.c_str(), "version",
                          c.config->version.c_str(), nullptr);
}
void close_window(MenuContext& c) { gtk_widget_destroy(GTK_WIDGET(c.window)); }
void minimize(MenuContext& c) { gtk_window_iconify(c.window); }
void zoom(MenuContext& c) {
    if (gtk_window_is_maximized(c.window)) {
        gtk_window_unmaximize(c.window);
    } else {
        gtk_window_maximize(c.window);
    }
}
void toggle_full_screen(MenuContext& c) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(c.window));
    // A window not yet realized has no GdkWindow and counts as not full screen, so the toggle then
    // asks for full screen. Reading GDK's state instead of a flag kept here stays right when the
    // window manager changes it.
    const bool full = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
    if (full) {
        gtk_window_unfullscreen(c.window);
    } else {
        gtk_window_fullscreen(c.window);
    }
}
// Each command gets a function of its own with the Action signature, since a plain function
// pointer has no room to carry the command's name.
template <const char* Command>
void edit(MenuContext& c) {
    webkit_web_view_execute_editing_command(c.view, Command);
}
// These are named arrays because a string literal cannot be a template argument.
constexpr char undo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char redo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char cut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char copy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char paste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char select_all[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

}  // namespace

GtkWidget* create_menu_bar(const ShellConfig& config, GtkWindow* window, WebKitWebView* view) {
    auto* context = new MenuContext{&config, window, view};
    // Ties the context's life to the window, since the items hold only a raw pointer to it.
    g_object_set_data_full(G_OBJECT(window), "lumera-menu", context,
                           [](gpointer data) { delete static_cast<MenuContext*>(data); });
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_window_add_accel_group(window, keys);
    // The window holds its own reference to the group, so keys stays usable below after this one
    // is dropped.
    g_object_unref(keys);

    const auto ctrl = GDK_CONTROL_MASK;
    const auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    GtkWidget* bar = gtk_menu_bar_new();

    GtkWidget* app = add_menu(bar, config.app_name.c_str());
    add_item(app, "About " + config.app_name, context, show_about);
    add_separator(app);
    // Quit destroys the window, just as Ctrl+W does; nothing here ends the main loop itself.
    bind_key(add_item(app, "Quit " + config.app_name, context, close_window), keys, GDK_KEY_q, ctrl);

    GtkWidget* file = add_menu(bar, "File");
    bind_key(add_item(file, "Close Window", context, close_window), keys, GDK_KEY_w, ctrl);

    GtkWidget* edit_menu = add_menu(bar, "Edit");
    show_key(add_item(edit_menu, "Undo", context, edit<undo>), GDK_KEY_z, ctrl);
    show_key(add_item(edit_menu, "Redo", context, edit<redo>), GDK_KEY_z, ctrl_shift);
    add_separator(edit_menu);
    show_key(add_item(edit_menu, "Cut", context, edit<cut>), GDK_KEY_x, ctrl);
    show_key(add_item(edit_menu, "Copy", context, edit<copy>), GDK_KEY_c, ctrl);
    show_key(add_item(edit_menu, "Paste", context, edit<paste>), GDK_KEY_v, ctrl);
    show_key(add_item(edit_menu, "Select All", context, edit<select_all>), GDK_KEY_a, ctrl);

    GtkWidget* view_menu = add_menu(bar, "View");
    bind_key(add_item(view_menu, "Toggle Full Screen", context, toggle_full_screen), keys, GDK_KEY_F11,
             static_cast<GdkModifierType>(0));

    GtkWidget* window_menu = add_menu(bar, "Window");
    add_item(window_menu, "Minimize", context, minimize);
    add_item(window_menu, "Zoom", context, zoom);
    add_separator(window_menu);
    add_item(window_menu, "Close Window", context, close_window);
    return bar;
}

}  // namespace lumera::platform
