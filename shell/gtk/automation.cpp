/*
 * Enables WebDriver automation on the web context. When a session starts, it tells the session the
 * application's name and version and answers its requests for a web view with the single attached
 * view. The object is user data for both signal handlers, so it must outlive the context and its
 * sessions; until attach is called, a session that asks for a view gets null.
 */
#include "shell/gtk/automation.hpp"

namespace shell {

Automation::Automation(WebKitWebContext* context, std::string name, SemVer version)
    : name_(std::move(name)), version_(std::move(version)) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(&Automation::on_started), this);
}

void Automation::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* automation = static_cast<Automation*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation->name_.c_str());
  const auto& v = automation->version_;
  // Only major, minor and patch reach the session; the pre and build parts of the version are not
  // passed on.
  webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                      static_cast<guint64>(v.minor), static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Each new session gets its own handler, with the same object as user data.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Automation::on_create_view), self);
}

WebKitWebView* Automation::on_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<Automation*>(self)->view_;
}

}  // namespace shell
