#include "shell/app/router.hpp"

#include <exception>
#include <utility>

#include "shell/app/app.hpp"

namespace shell {

namespace {
std::string not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}
}  // namespace

void route_call(App& app, CommandInvocation invocation, bool local_page) {
  if (invocation.command.starts_with(kPluginKeyPrefix)) {
    // The plugin gets a call made from the invocation, which lives to the end of this function.
    const std::string& key = invocation.command;
    ReplyRoute reply = std::move(invocation.reply);
    auto parsed = parse_plugin_command_key(key);
    if (!parsed) {
      reply.deliver(CommandReply::failure(not_found(key)));
      return;
    }
    auto admitted =
        resolve_access(app.context().access, key, invocation.webview.window_label, local_page);
    if (!admitted) {
      reply.deliver(CommandReply::failure(admitted.error()));
      return;
    }
    Plugin* plugin = app.find_plugin(parsed->plugin);
    if (!plugin) {
      reply.deliver(CommandReply::failure(not_found(key)));
      return;
    }
    PluginCall call;
    call.command = std::string(parsed->command);
    if (auto* json = std::get_if<Json>(&invocation.payload)) {
      call.args = std::move(*json);
    } else {
      call.bytes = std::move(std::get<std::vector<std::uint8_t>>(invocation.payload));
      call.bytes_payload = true;
    }
    call.webview = std::move(invocation.webview);
    call.scope = admitted.release_value();
    call.reply = reply;
    try {
      if (!plugin->handle(app, call)) reply.deliver(CommandReply::failure(not_found(key)));
    } catch (const std::exception& error) {
      reply.deliver(CommandReply::failure(error.what()));
    }
    return;
  }
  ReplyRoute reply = invocation.reply;
  const std::string key = invocation.command;  // the handler takes the invocation
  try {
    if (!app.command_handler() || !app.command_handler()(std::move(invocation))) {
      reply.deliver(CommandReply::failure(not_found(key)));
    }
  } catch (const std::exception& error) {
    reply.deliver(CommandReply::failure(error.what()));
  }
}

}  // namespace shell
