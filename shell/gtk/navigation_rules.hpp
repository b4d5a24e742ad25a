// Navigation rules of the web view: the top-level page is ours alone, and the shell opens no
// other windows.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/page/page_lifetime.hpp"

namespace shell {

class NavigationRules {
 public:
  // `start_uri` is our page, loaded again should anything else commit; `page` hears of each
  // commit in the top frame.
  NavigationRules(WebKitWebView* view, std::string start_uri, PageLifetime& page);
  NavigationRules(const NavigationRules&) = delete;
  NavigationRules& operator=(const NavigationRules&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  std::string start_uri_;
  PageLifetime& page_;
};

}  // namespace shell
