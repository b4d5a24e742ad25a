// The shell's plugin interface. Plugins are initialised in the order they were added to the
// builder and answer the page's "plugin:<name>|<command>" calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/access/acl.hpp"
#include "shell/base/json.hpp"
#include "shell/base/result.hpp"
#include "shell/ipc/invocation.hpp"

namespace shell {

class App;

struct PluginCall {
  std::string command;
  Json args;  // always a JSON value; a bytes payload arrives as `bytes`
  std::vector<std::uint8_t> bytes;
  bool bytes_payload = false;
  WebviewRef webview;
  ResolvedScope scope;  // the admitted grant's scope entries
  ReplyRoute reply;
};

// What initialisation asks of the shell: go on, or end the process now (before any window).
struct InitOutcome {
  bool exit_process = false;
  int exit_code = 0;
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Scripts run at document start in our own top-level page.
  virtual std::vector<std::string> page_scripts() const { return {}; }
  virtual ErrorOr<InitOutcome> initialize(App&) { return InitOutcome{}; }
  // Answers the call through call.reply (now or later). Returns false for an unknown command,
  // which the shell answers itself.
  virtual bool handle(App& app, PluginCall& call) = 0;
  // Main thread: the page that made the calls so far has ended (reloaded, replaced, its web
  // process gone); what the plugin keeps for that page ends with it.
  virtual void page_ended(App&) {}
};

}  // namespace shell
