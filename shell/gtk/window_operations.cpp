/*
 * Implements the window control over one GTK window by caching two things reported by signals: the
 * last button press on the press source and the last window state. start_dragging replays the
 * cached press to begin a move drag, and query hands the cached state to window_query. Both signal
 * handlers return FALSE, so the event still reaches the other handlers and the widget itself.
 */
#include "shell/gtk/window_operations.hpp"

#include "shell/gtk/window_queries.hpp"

namespace shell {

WindowOperations::WindowOperations(GtkWidget* window, GtkWidget* press_source) : window_(window) {
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&WindowOperations::on_window_state),
                   this);
  g_signal_connect(press_source, "button-press-event",
                   G_CALLBACK(&WindowOperations::on_button_press), this);
}

// The root coordinates are truncated from double to int. Until a press arrives, last_press_ holds
// button 1 at (0, 0) with GDK_CURRENT_TIME.
gboolean WindowOperations::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  static_cast<WindowOperations*>(self)->last_press_ = {
      event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
      event->time};
  return FALSE;
}

gboolean WindowOperations::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  static_cast<WindowOperations*>(self)->window_state_ = event->new_window_state;
  return FALSE;
}

void WindowOperations::minimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

// Reads the maximized state from GTK at call time rather than from window_state_.
void WindowOperations::toggle_maximize() {
  if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void WindowOperations::unmaximize() { gtk_window_unmaximize(GTK_WINDOW(window_)); }

void WindowOperations::set_fullscreen(bool on) {
  if (on) {
    gtk_window_fullscreen(GTK_WINDOW(window_));
  } else {
    gtk_window_unfullscreen(GTK_WINDOW(window_));
  }
}

// Uses the most recent press cached by on_button_press as the drag's button, root position and
// timestamp.
void WindowOperations::start_dragging() {
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(last_press_.button),
                             last_press_.x_root, last_press_.y_root, last_press_.time);
}

void WindowOperations::close() { gtk_window_close(GTK_WINDOW(window_)); }

Json WindowOperations::query(std::string_view what) {
  return window_query(WindowFacts{window_, window_state_}, what);
}

}  // namespace shell
