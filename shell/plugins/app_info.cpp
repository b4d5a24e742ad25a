#include "shell/plugins/app_info.hpp"

#include "shell/app/command_table.hpp"

namespace shell {

namespace {

constexpr const char* kShellVersion = "1.0.0";

class AppPlugin final : public TablePlugin {
 public:
  AppPlugin() : TablePlugin(commands()) {}
  std::string_view name() const override { return "app"; }

 private:
  static CommandTable commands() {
    return {
        command("version", Run::kNow,
                [](PluginHost& host, CommandInvocation&) -> ErrorOr<Json> {
                  return Json(host.config().version);
                }),
        command("name", Run::kNow,
                [](PluginHost& host, CommandInvocation&) -> ErrorOr<Json> {
                  return Json(host.config().product_name);
                }),
        command(
            "shell_version", Run::kNow,
            [](PluginHost&, CommandInvocation&) -> ErrorOr<Json> { return Json(kShellVersion); }),
    };
  }
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace shell
