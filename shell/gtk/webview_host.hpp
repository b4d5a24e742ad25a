// The main window on GTK 3 with its WebKitGTK web view. The host only wires the parts together:
// the asset scheme, the page bridge, the cookie jar, the navigation rules, the window operations
// and WebDriver automation.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app.hpp"
#include "shell/glib_ref.hpp"
#include "shell/gtk/asset_scheme.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/byte_results.hpp"
#include "shell/gtk/cookie_jar.hpp"
#include "shell/gtk/navigation_rules.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_recovery.hpp"
#include "shell/page/top_page.hpp"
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
  // Ends what belonged to the page shown so far: pending replies, byte results, listeners,
  // channels and the plugins' share (its sockets).
  void end_page();

  // In the order they are made; each part refers only to those above it.
  App& app_;
  AssetPrefetch prefetch_;
  ByteResults bytes_;
  CookieJar cookies_;
  TopPage top_page_;
  GRef<WebKitWebContext> context_;
  AssetScheme scheme_;
  std::unique_ptr<Automation> automation_;  // with --automation only
  PageBridge bridge_;
  GRef<WebKitWebView> view_;
  NavigationRules navigation_;
  GRef<GtkWidget> window_;
  WindowOperations window_operations_;
  PageRecovery recovery_;
};

}  // namespace shell
