// What follows the end of our page's web process (a crash, the out-of-memory killer): the page's
// belongings end, and our page is loaded again in a new process, unless it keeps dying; then a
// native message says so instead. A process that has stopped answering is ended the same way:
// the page draws the window's own title bar, so a hung page would leave no way out.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/base/glib_ref.hpp"
#include "shell/page/page_lifetime.hpp"
#include "shell/page/page_watch.hpp"

namespace shell {

class PageRecovery {
 public:
  // `page` hears of every end of the web process, before anything else.
  PageRecovery(WebKitWebView* view, GtkWindow* window, std::string start_uri, PageLifetime& page);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // The page waits for its user (a dialog of the page is open), or the user has answered.
  void waiting_for_user(bool waiting);

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static void on_responsiveness(WebKitWebView* view, GParamSpec*, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_tick(gpointer self);
  void ask_page();
  std::string show_lost_page_message();

  WebKitWebView* view_;
  GtkWindow* window_;
  std::string start_uri_;
  PageLifetime& page_;
  PageWatch watch_{std::chrono::seconds(10), std::chrono::seconds(3),
                   RestartBudget{3, std::chrono::minutes(1)}};
  GRef<GCancellable> questions_;  // cancelled with the recovery: a late answer finds nobody
  guint tick_ = 0;
  GtkWidget* message_ = nullptr;
};

}  // namespace shell
