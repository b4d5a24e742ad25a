#include "shell/app/router.hpp"

#include <exception>
#include <utility>

#include "shell/app/app.hpp"

namespace shell {

namespace {

std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

// A plugin command is admitted by a grant first; the plugin gets the call under the command's
// own name, with the grant's scope.
bool route_to_plugin(App& app, CommandInvocation& invocation, const std::string& key,
                     bool local_page) {
  auto parsed = parse_plugin_command_key(key);
  if (!parsed) return false;
  auto admitted =
      resolve_access(app.context().access, key, invocation.webview.window_label, local_page);
  if (!admitted) {
    invocation.reply.deliver(CommandReply::failure(admitted.error()));
    return true;
  }
  Plugin* plugin = app.find_plugin(parsed->plugin);
  if (!plugin) return false;
  invocation.command = std::string(parsed->command);
  invocation.scope = admitted.release_value();
  return plugin->handle(app, invocation);
}

}  // namespace

void route_call(App& app, CommandInvocation invocation, bool local_page,
                const ShellCommands& shell_commands) {
  ReplyRoute reply = invocation.reply;
  const std::string key = invocation.command;  // the taker may move the invocation on
  try {
    bool taken = false;
    if (key.starts_with(kPluginKeyPrefix)) {
      taken = route_to_plugin(app, invocation, key, local_page);
    } else if (shell_commands && shell_commands(invocation)) {
      taken = true;
    } else if (app.command_handler()) {
      taken = app.command_handler()(std::move(invocation));
    }
    if (!taken) reply.deliver(CommandReply::failure(not_found(key)));
  } catch (const std::exception& error) {
    reply.deliver(CommandReply::failure(error.what()));
  }
}

}  // namespace shell
