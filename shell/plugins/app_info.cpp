/*
 * Offers the plugin "app" with three commands: the product's version and name, both read from the
 * host's configuration on every call, and the shell's own fixed version.
 */
#include "shell/plugins/app_info.hpp"

#include "shell/app/command_table.hpp"

namespace shell {

namespace {

// The shell's version, apart from the product's configured one.
constexpr const char* kShellVersion = "1.0.0";

// The invocation is unused: these commands take no arguments.
ErrorOr<Json> version(PluginHost& host, CommandInvocation&) { return Json(host.config().version); }

ErrorOr<Json> product_name(PluginHost& host, CommandInvocation&) {
  return Json(host.config().product_name);
}

ErrorOr<Json> shell_version(PluginHost&, CommandInvocation&) { return Json(kShellVersion); }

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() {
  // Commands are named here; the plugin name "app" groups them.
  return std::make_unique<TablePlugin>("app",
                                       CommandTable{
                                           command("version", Run::kNow, version),
                                           command("name", Run::kNow, product_name),
                                           command("shell_version", Run::kNow, shell_version),
                                       });
}

}  // namespace shell
