// The main window on GTK 3 with its WebKitGTK web view. The host only wires the parts together:
// the asset scheme, the page bridge, the cookie jar, the navigation rules, the window operations
// and WebDriver automation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app/app.hpp"
#include "shell/base/glib_ref.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/byte_results.hpp"
#include "shell/gtk/cookie_jar.hpp"
#include "shell/gtk/navigation_rules.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_dialogs.hpp"
#include "shell/gtk/page_recovery.hpp"
#include "shell/gtk/window_operations.hpp"

namespace shell {

class WebviewHost {
 public:
  // `profile`: the folder of the web view's data and cookies (App::profile_dir).
  WebviewHost(App& app, const WindowDefinition& definition, const std::filesystem::path& profile);
  ~WebviewHost();
  WebviewHost(const WebviewHost&) = delete;
  WebviewHost& operator=(const WebviewHost&) = delete;

 private:
  // In the order they are made; each part refers only to those above it. The page's life is the
  // application's (App::page_lifetime): the host only tells it what the view saw and hands it the
  // bridge's replies and the byte results to end with each page.
  App& app_;
  const std::string page_uri_;  // our page, as loaded at the start and after every loss
  AssetPrefetch prefetch_;
  ByteResults bytes_;
  CookieJar cookies_;
  GRef<WebKitWebContext> context_;
  AssetScheme scheme_;
  std::unique_ptr<Automation> automation_;  // with --automation only
  PageBridge bridge_;
  GRef<WebKitWebView> view_;
  NavigationRules navigation_;
  GRef<GtkWidget> window_;
  WindowOperations window_operations_;
  PageRecovery recovery_;
  PageDialogs dialogs_;  // tells the recovery while the page waits for its user
};

}  // namespace shell
