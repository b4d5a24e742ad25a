#include "shell/gtk/page_dialogs.hpp"

#include <algorithm>
#include <utility>

namespace shell {

PageDialogs::PageDialogs(WebKitWebView* view, GtkWindow* window,
                         std::function<void(bool waiting)> waiting)
    : view_(view), window_(window), waiting_(std::move(waiting)) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(&PageDialogs::on_script_dialog), this);
  g_signal_connect(view, "print", G_CALLBACK(&PageDialogs::on_print), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageDialogs::on_terminated), this);
}

PageDialogs::~PageDialogs() {
  // Closing the window has already disposed of the view, and its handlers with it; the view is
  // still alive, so what of ours is left on it goes here, once.
  g_signal_handlers_disconnect_by_data(view_, this);
  for (GObject* operation : printing_) g_object_weak_unref(operation, &on_printing_done, this);
  if (shown_) answer(GTK_RESPONSE_CANCEL);
}

// WebKit's own dialog is drawn inside the view, titled "JavaScript - " and our page's address.
// Ours is the window's: its title, the page's text, the answer handed back when the user gives it.
gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  if (dialogs->shown_) return FALSE;
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* shown = gtk_message_dialog_new(
      dialogs->window_,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(shown), gtk_window_get_title(dialogs->window_));
  // Wide enough for its title beside the window manager's buttons, even over a one-word text.
  gtk_window_set_default_size(GTK_WINDOW(shown), 360, -1);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    gtk_dialog_add_button(GTK_DIALOG(shown), "Уйти", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(shown), "Остаться", GTK_RESPONSE_OK);
  } else {
    if (!alert) gtk_dialog_add_button(GTK_DIALOG(shown), "Отмена", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(shown), "OK", GTK_RESPONSE_OK);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(shown), GTK_RESPONSE_OK);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    dialogs->entry_ = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(dialogs->entry_),
                       webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(dialogs->entry_), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(shown))),
                     dialogs->entry_, FALSE, FALSE, 0);
  }
  g_signal_connect(shown, "response", G_CALLBACK(&PageDialogs::on_response), self);
  dialogs->dialog_ = webkit_script_dialog_ref(dialog);
  dialogs->shown_ = shown;
  dialogs->waiting_(true);
  gtk_widget_show_all(shown);
  return TRUE;
}

void PageDialogs::on_response(GtkDialog*, gint response, gpointer self) {
  static_cast<PageDialogs*>(self)->answer(response);
}

// Any answer but OK (Escape, the window's close button) is a cancel, as in WebKit's own dialog.
void PageDialogs::answer(gint response) {
  bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(dialog_)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog_, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      webkit_script_dialog_prompt_set_text(dialog_,
                                           ok ? gtk_entry_get_text(GTK_ENTRY(entry_)) : nullptr);
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  WebKitScriptDialog* dialog = std::exchange(dialog_, nullptr);
  webkit_script_dialog_close(dialog);  // the page goes on
  webkit_script_dialog_unref(dialog);
  gtk_widget_destroy(std::exchange(shown_, nullptr));
  entry_ = nullptr;
  waiting_(false);
}

// WebKit shows its print dialog itself, in a main loop of its own while the page waits; the
// operation lives until the dialog is closed or, when the user prints, until printing is done.
gboolean PageDialogs::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  g_object_weak_ref(G_OBJECT(operation), &PageDialogs::on_printing_done, self);
  dialogs->printing_.push_back(G_OBJECT(operation));
  dialogs->waiting_(true);
  return FALSE;
}

void PageDialogs::on_printing_done(gpointer self, GObject* operation) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  std::erase(dialogs->printing_, operation);
  dialogs->waiting_(false);
}

// The process that waited is gone; the dialog it asked for answers nobody now.
void PageDialogs::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  if (dialogs->shown_) dialogs->answer(GTK_RESPONSE_CANCEL);
}

}  // namespace shell
