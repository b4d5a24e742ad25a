// The dialogs a page opens for its user: alert, confirm, prompt and the leave-page question shown
// by the shell itself, in a dialog of the window's own title, and the print dialog. While one is
// open the page's main thread waits for the answer on purpose, which `waiting` hears of (true when
// one opens, false when it has been answered), so that the wait is not taken for a hang.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <vector>

namespace shell {

class PageDialogs {
 public:
  PageDialogs(WebKitWebView* view, GtkWindow* window, std::function<void(bool waiting)> waiting);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

 private:
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void on_response(GtkDialog* shown, gint response, gpointer self);
  static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
  static void on_printing_done(gpointer self, GObject* operation);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer self);
  void answer(gint response);

  WebKitWebView* view_;
  GtkWindow* window_;
  std::function<void(bool)> waiting_;
  // The one script dialog open: the page's main thread waits on it, so no second comes meanwhile.
  WebKitScriptDialog* dialog_ = nullptr;
  GtkWidget* shown_ = nullptr;
  GtkWidget* entry_ = nullptr;  // a prompt's text
  // Print operations whose dialog or printing is under way; each is watched until it is gone.
  std::vector<GObject*> printing_;
};

}  // namespace shell
