/*
 * Answers the page's questions about its one web view: a fixed list of views and a fixed position,
 * and a size taken from the window. handle sends each call through the command table, except that
 * without a window webview_size is declined as unknown instead of being served.
 */
#include "shell/plugins/webview.hpp"

#include "shell/app/command_table.hpp"

namespace shell {

namespace {

class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool handle(PluginHost& host, CommandInvocation& call) override {
    // The size is the window's: without a window the command is unknown here.
    if (call.command == "webview_size" && !host.window()) return false;
    return serve_command(commands_, host, call);
  }

 private:
  CommandTable commands_{
      command("get_all_webviews", Run::kNow,
              [](PluginHost&, CommandInvocation&) -> ErrorOr<Json> {
                return Json::array({{{"windowLabel", "main"}, {"label", "main"}}});
              }),
      command("webview_size", Run::kNow,
              [](PluginHost& host, CommandInvocation&) -> ErrorOr<Json> {
                // Reached only with a window, since handle declines this command whenever
                // host.window() is null.
                return host.window()->query("inner_size");
              }),
      command("webview_position", Run::kNow,
              [](PluginHost&, CommandInvocation&) -> ErrorOr<Json> {
                return Json{{"x", 0}, {"y", 0}};
              }),
      command("internal_toggle_devtools", Run::kNow,
              [](PluginHost&, CommandInvocation&) -> ErrorOr<void> { return {}; }),
  };
};

}  // namespace

std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace shell
