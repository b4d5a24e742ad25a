#include "shell/gtk/navigation_rules.hpp"

#include "shell/page/page_origin.hpp"

namespace shell {

NavigationRules::NavigationRules(WebKitWebView* view, std::string start_uri, PageLifetime& page)
    : start_uri_(std::move(start_uri)), page_(page) {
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
  // A navigation's request does not say which frame it is for, but the response does: a
  // document of another origin never commits in the top frame. Frames may show other origins.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const gchar* uri =
        webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (uri && is_own_page(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void NavigationRules::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* rules = static_cast<NavigationRules*>(self);
  const gchar* uri = webkit_web_view_get_uri(view);
  // A commit of ours ends the page shown so far.
  if (event == WEBKIT_LOAD_COMMITTED) rules->page_.committed(uri ? uri : "");
  // Documents without a response (about:blank) are not asked about: a navigation elsewhere is
  // stopped, and should one commit all the same, our page comes back.
  if (!uri || !is_own_page(uri)) {
    if (event == WEBKIT_LOAD_STARTED) {
      webkit_web_view_stop_loading(view);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      webkit_web_view_load_uri(view, rules->start_uri_.c_str());
    }
  }
}

}  // namespace shell
