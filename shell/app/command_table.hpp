// One way to declare the commands of an owner (the program's native commands, a plugin, the page
// bridge): a table of entries, each a name, how it runs and its handler, which takes the call's
// values and gives a result or an error text. serve_command finds the entry, runs it as it says
// and turns its result into the reply; a handler never answers by hand, except one that runs in
// order, which answers through answer() once the work it queued is done.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/ipc/invocation.hpp"
#include "shell/ipc/ipc_arguments.hpp"
#include "shell/ipc/plugin.hpp"
#include "shell/ipc/plugin_host.hpp"

namespace shell {

enum class Run {
  kNow,      // on the calling (main) thread; answered before serve_command returns
  kInOrder,  // started on the calling thread and answered by the command itself behind work it
             // queued (a file's earlier writes, a connection's frames, the desktop's handler);
             // an error it gives at once is answered at once
  kOnPool,   // moved into a task on the async runtime; answered when the handler returns
};

struct Command {
  std::string_view name;
  Run run = Run::kNow;
  std::function<CommandReply(PluginHost&, CommandInvocation&)> handler;  // its result, encoded
};
using CommandTable = std::vector<Command>;

// An entry for a typed handler `fn(PluginHost&, CommandInvocation&)` giving ErrorOr<T>: a value
// that Json takes, bytes (a Uint8Array for the page), or nothing (null). A kInOrder handler gives
// ErrorOr<void>: the error that stopped it before it queued anything.
template <typename Fn>
Command command(std::string_view name, Run run, Fn fn) {
  return {name, run, [fn = std::move(fn)](PluginHost& host, CommandInvocation& call) {
            return encode_command_result(fn(host, call));
          }};
}

// The entry named exactly (case-sensitive, byte for byte) `name`; null when none is.
const Command* find_command(const CommandTable& table, std::string_view name);

// Runs the call's entry as it says and answers the call once. False when no entry names the
// call's command: nothing is answered. A throw of a handler run here reaches the caller, which
// answers it in its own words; a task's throw is answered by the task (shell/app/tasks.hpp).
// For kOnPool the table and `host` outlive the task: they live as long as the application,
// whose runtime stops first.
bool serve_command(const CommandTable& table, PluginHost& host, CommandInvocation& call);

// A plugin whose commands are exactly its table; plugins with no more to them are just one.
class TablePlugin : public Plugin {
 public:
  // Handlers may capture a derived plugin: they run only while it lives.
  TablePlugin(std::string name, CommandTable commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}
  std::string_view name() const override { return name_; }
  bool handle(PluginHost& host, CommandInvocation& call) override {
    return serve_command(commands_, host, call);
  }

 private:
  std::string name_;
  CommandTable commands_;
};

}  // namespace shell
