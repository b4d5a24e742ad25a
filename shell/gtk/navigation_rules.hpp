// Navigation rules of the web view: the top-level page is ours alone, and the shell opens no
// other windows.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "shell/page/top_page.hpp"

namespace shell {

class NavigationRules {
 public:
  // `start_uri` is our page, loaded again should anything else commit; `top` follows each
  // commit; `on_page_committed` runs each time a page of ours commits.
  NavigationRules(WebKitWebView* view, std::string start_uri, TopPage& top,
                  std::function<void()> on_page_committed);
  NavigationRules(const NavigationRules&) = delete;
  NavigationRules& operator=(const NavigationRules&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  std::string start_uri_;
  TopPage& top_;
  std::function<void()> on_page_committed_;
};

}  // namespace shell
