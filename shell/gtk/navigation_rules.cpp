#include "shell/gtk/navigation_rules.hpp"

#include "shell/gtk/page_origin.hpp"

namespace shell {

NavigationRules::NavigationRules(WebKitWebView* view, std::string start_uri,
                                 std::function<void()> on_page_committed)
    : start_uri_(std::move(start_uri)), on_page_committed_(std::move(on_page_committed)) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(&NavigationRules::on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&NavigationRules::on_load_changed), this);
}

gboolean NavigationRules::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links meant for a new window are the opener's business; the shell opens none.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void NavigationRules::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* rules = static_cast<NavigationRules*>(self);
  // A navigation elsewhere is stopped, and should one commit all the same, our page comes back.
  const gchar* uri = webkit_web_view_get_uri(view);
  if (!uri || !is_own_page(uri)) {
    if (event == WEBKIT_LOAD_STARTED) {
      webkit_web_view_stop_loading(view);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      webkit_web_view_load_uri(view, rules->start_uri_.c_str());
    }
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) rules->on_page_committed_();
}

}  // namespace shell
