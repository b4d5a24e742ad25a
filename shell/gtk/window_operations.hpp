// The main window's operations for plugins and the page's title bar, and the window facts it
// reports.
#pragma once

#include <gtk/gtk.h>

#include "shell/app/app.hpp"

namespace shell {

class WindowOperations final : public WindowControl {
 public:
  // `press_source` is the widget whose button presses a window drag starts from.
  WindowOperations(GtkWidget* window, GtkWidget* press_source);
  WindowOperations(const WindowOperations&) = delete;
  WindowOperations& operator=(const WindowOperations&) = delete;

  void minimize() override;
  void toggle_maximize() override;
  void unmaximize() override;
  void set_fullscreen(bool on) override;
  void start_dragging() override;
  void close() override;
  Json query(std::string_view what) override;

 private:
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

  GtkWidget* window_;
  GdkWindowState window_state_ = GdkWindowState(0);
  struct LastPress {
    guint button = 1;
    gint x_root = 0, y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  } last_press_;
};

}  // namespace shell
