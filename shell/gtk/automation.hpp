// WebDriver automation (started with --automation): sessions drive our one web view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/context/context.hpp"

namespace shell {

class Automation {
 public:
  // Allows automation on `context`; sessions name the application as `name` at `version`.
  Automation(WebKitWebContext* context, std::string name, SemVer version);
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

  void attach(WebKitWebView* view) { view_ = view; }

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer self);

  std::string name_;
  SemVer version_;
  WebKitWebView* view_ = nullptr;
};

}  // namespace shell
