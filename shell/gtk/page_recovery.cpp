#include "shell/gtk/page_recovery.hpp"

#include <cstdio>

namespace shell {

namespace {

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  return "ended";
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, GtkWindow* window, std::string start_uri,
                           PageLifetime& page)
    : view_(view), window_(window), start_uri_(std::move(start_uri)), page_(page) {
  handler_ = g_signal_connect(view, "web-process-terminated",
                              G_CALLBACK(&PageRecovery::on_terminated), this);
}

PageRecovery::~PageRecovery() {
  g_signal_handler_disconnect(view_, handler_);
  if (message_) gtk_widget_destroy(message_);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  recovery->page_.process_ended();
  bool again = recovery->budget_.allow(RestartBudget::Clock::now());
  std::fprintf(stderr, "velmora: the page's web process %s; %s\n", reason_text(reason),
               again ? "loading the page again" : "it keeps ending, so the page stays closed");
  if (!again) {
    recovery->show_lost_page_message();
    return;
  }
  // A new web process starts for the load; cookies and local storage are kept outside the old
  // one, so the page comes back as the user left it, signed in.
  webkit_web_view_load_uri(recovery->view_, recovery->start_uri_.c_str());
}

// The page draws the window's title bar itself, so the message also offers the way out.
void PageRecovery::show_lost_page_message() {
  if (message_) return;
  message_ = gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                    GTK_BUTTONS_NONE, "Окно приложения не удалось восстановить");
  gtk_dialog_add_button(GTK_DIALOG(message_), "Закрыть", GTK_RESPONSE_CLOSE);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(message_),
      "Страница приложения несколько раз подряд завершилась с ошибкой. Закройте программу и "
      "запустите её снова.");
  gtk_window_set_title(GTK_WINDOW(message_), gtk_window_get_title(window_));
  g_signal_connect_swapped(message_, "response", G_CALLBACK(gtk_widget_destroy), window_);
  g_signal_connect(message_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<PageRecovery*>(self)->message_ = nullptr;
                   }),
                   this);
  gtk_widget_show(message_);
}

}  // namespace shell
