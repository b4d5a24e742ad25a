/*
 * Creates an AppBuilder with defaults that take no command and set up nothing; the setters replace
 * the handler or hook, and plugins are appended in call order.
 */
#include "shell/app/app_builder.hpp"

namespace shell {

AppBuilder new_app_builder() {
  AppBuilder builder;
  builder.command_handler = [](CommandInvocation) { return false; };
  builder.setup_hook = [](App&) -> ErrorOr<void> { return {}; };
  return builder;
}

void add_plugin(AppBuilder& builder, std::unique_ptr<Plugin> plugin) {
  builder.plugins.push_back(std::move(plugin));
}

void set_command_handler(AppBuilder& builder, CommandHandler handler) {
  builder.command_handler = std::move(handler);
}

void set_setup_hook(AppBuilder& builder, SetupHook hook) { builder.setup_hook = std::move(hook); }

}  // namespace shell
