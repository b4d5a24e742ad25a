#include "shell/gtk/page_recovery.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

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

// Which of the two signs counted the hung process silent, and for how long: our question, or
// WebKit's own report (it looks only when it hands the page input).
std::string silence_text(const PageWatch::Silence& silence) {
  auto seconds = [](PageWatch::Clock::duration d) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(d).count()) + " s";
  };
  std::string text;
  if (silence.unanswered) text = "our question unanswered for " + seconds(*silence.unanswered);
  if (silence.unresponsive) {
    if (!text.empty()) text += ", ";
    text += "reported not responding by WebKit for " + seconds(*silence.unresponsive);
  }
  return text;
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, GtkWindow* window, std::string start_uri,
                           PageLifetime& page)
    : view_(view),
      window_(window),
      start_uri_(std::move(start_uri)),
      page_(page),
      questions_(g_cancellable_new()) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageRecovery::on_terminated), this);
  g_signal_connect(view, "notify::is-web-process-responsive",
                   G_CALLBACK(&PageRecovery::on_responsiveness), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&PageRecovery::on_load_changed), this);
  watch_.started();
  tick_ = g_timeout_add_seconds(1, &PageRecovery::on_tick, this);
}

PageRecovery::~PageRecovery() {
  if (tick_) g_source_remove(tick_);
  g_cancellable_cancel(questions_.get());
  // Closing the window has already disposed of the view, and its handlers with it; the view is
  // still alive, so what of ours is left on it goes here, once.
  g_signal_handlers_disconnect_by_data(view_, this);
  if (message_) gtk_widget_destroy(message_);
}

// WebKit looks whether the web process answers only when it hands it a key, a click, a load or a
// new size, and a pointer moved over a hung page blocks the clicks behind it; so besides its
// report the page is asked a question of our own every few seconds.
void PageRecovery::on_responsiveness(WebKitWebView* view, GParamSpec*, gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  recovery->watch_.reported(webkit_web_view_get_is_web_process_responsive(view),
                            PageWatch::Clock::now());
}

// A new process is counted from its first commit: until then it may still be starting, slowly on
// a busy machine, and a question put to it would only wait.
void PageRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    static_cast<PageRecovery*>(self)->watch_.page_up(PageWatch::Clock::now());
  }
}

void PageRecovery::waiting_for_user(bool waiting) {
  watch_.waiting_for_user(waiting, PageWatch::Clock::now());
}

gboolean PageRecovery::on_tick(gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  auto now = PageWatch::Clock::now();
  if (recovery->watch_.hung(now)) {
    recovery->watch_.ending_hung(now);
    // Its end comes back as "web-process-terminated", like a crash.
    webkit_web_view_terminate_web_process(recovery->view_);
  } else if (recovery->watch_.ask_now(now)) {
    recovery->ask_page();
  }
  return G_SOURCE_CONTINUE;
}

// The question is an empty script in a world of its own: the page's scripts never see it, and
// only a main thread that runs scripts answers it.
void PageRecovery::ask_page() {
  struct Question {
    PageRecovery* recovery;
    std::uint64_t number;
  };
  auto* question = new Question{this, watch_.asked(PageWatch::Clock::now())};
  webkit_web_view_evaluate_javascript(
      view_, "0", -1, "velmora-page-watch", nullptr, questions_.get(),
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error) g_error_free(error);
        if (cancelled) return;  // the recovery is gone
        // A script error is an answer too: the page's main thread ran it.
        question->recovery->watch_.answered(question->number, PageWatch::Clock::now());
      },
      question);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  recovery->page_.process_ended();
  auto end = recovery->watch_.ended(PageWatch::Clock::now());
  auto limit = std::chrono::duration_cast<std::chrono::seconds>(recovery->watch_.hang_limit());
  std::string why = end.was_hung
                        ? "did not answer for " + std::to_string(limit.count()) + " s and was ended"
                        : reason_text(reason);
  std::string after = "loading the page again";
  if (!end.reload) {
    // Nothing is left to ask.
    if (recovery->tick_) g_source_remove(recovery->tick_);
    recovery->tick_ = 0;
    after = "it keeps ending, so the page stays closed: " + recovery->show_lost_page_message();
  }
  if (end.was_hung) after += " (" + silence_text(end.silence) + ")";
  std::fprintf(stderr, "velmora: the page's web process %s; %s\n", why.c_str(), after.c_str());
  if (!end.reload) return;
  // A new web process starts for the load; cookies and local storage are kept outside the old
  // one, so the page comes back as the user left it, signed in.
  webkit_web_view_load_uri(recovery->view_, recovery->start_uri_.c_str());
}

// The page draws the window's title bar itself, so the message also offers the way out. Gives the
// message's text as the dialog holds it, for the program's output to say what the user reads.
std::string PageRecovery::show_lost_page_message() {
  if (!message_) {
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
  gchar* text = nullptr;
  g_object_get(message_, "text", &text, nullptr);
  std::string shown = text ? text : "";
  g_free(text);
  return shown;
}

}  // namespace shell
