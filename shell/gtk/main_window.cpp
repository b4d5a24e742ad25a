/*
 * Builds the top-level GTK window around the web view from a WindowDefinition: title, decorations,
 * resizability, default size, minimum size and icon. The window is ref-sunk, so the caller owns a
 * reference to it. Destroying the window quits the GTK main loop, and the view's close signal
 * destroys the window.
 */
#include "shell/gtk/main_window.hpp"

#include "shell/base/glib_ref.hpp"

namespace shell {

GtkWidget* create_main_window(const WindowDefinition& definition, const WindowIconImage& icon,
                              GtkWidget* view) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Sinking the floating reference leaves the caller holding one it must release.
  g_object_ref_sink(window);
  gtk_window_set_title(GTK_WINDOW(window), definition.title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window), definition.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window), definition.resizable);
  // Fractional sizes are truncated: a width of 800.9 becomes 800.
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(definition.width),
                              static_cast<int>(definition.height));
  // With min_width 400 and no min_height, the hints are 400 by 0, so only the width is limited.
  if (definition.min_width || definition.min_height) {
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(definition.min_width.value_or(0));
    hints.min_height = static_cast<int>(definition.min_height.value_or(0));
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // Without a window manager the hints are not enforced; the view's request is.
    gtk_widget_set_size_request(view, hints.min_width, hints.min_height);
  }
  if (!icon.rgba.empty()) {
    // The pixbuf points straight at the icon bytes, with no copy and no destroy function, which
    // only works because those bytes are constant for the whole run; for a 32-pixel-wide icon each
    // row is 32 * 4 = 128 bytes.
    GRef<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                    icon.width, icon.height, icon.width * 4,
                                                    nullptr, nullptr));
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf.get());
  }
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A page's window.close() and WebDriver's closing of the session end the program.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  // Adding the view gives the window its own reference to the view.
  gtk_container_add(GTK_CONTAINER(window), view);
  return window;
}

}  // namespace shell
