// What follows the end of our page's web process (a crash, the out-of-memory killer): the page's
// belongings end, and our page is loaded again in a new process, unless it keeps dying; then a
// native message says so instead.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/page/page_lifetime.hpp"
#include "shell/page/restart_budget.hpp"

namespace shell {

class PageRecovery {
 public:
  // `page` hears of every end of the web process, before anything else.
  PageRecovery(WebKitWebView* view, GtkWindow* window, std::string start_uri, PageLifetime& page);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  void show_lost_page_message();

  WebKitWebView* view_;
  GtkWindow* window_;
  std::string start_uri_;
  PageLifetime& page_;
  RestartBudget budget_{3, std::chrono::minutes(1)};
  gulong handler_ = 0;
  GtkWidget* message_ = nullptr;
};

}  // namespace shell
