// The shell's plugin interface. Plugins are initialised in the order they were added to the
// builder and answer the page's "plugin:<name>|<command>" calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/plugin_host.hpp"

namespace shell {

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
  virtual ErrorOr<InitOutcome> initialize(PluginHost&) { return InitOutcome{}; }
  // Answers the call through call.reply (now or later), mostly through its command table
  // (shell/ipc/command_table.hpp). Returns false for an unknown command, which the shell answers
  // itself.
  virtual bool handle(PluginHost& host, CommandInvocation& call) = 0;
  // Main thread: the page that made the calls so far has ended (reloaded, replaced, its web
  // process gone); what the plugin keeps for that page ends with it.
  virtual void page_ended(PluginHost&) {}
};

}  // namespace shell
