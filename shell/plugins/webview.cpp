#include "shell/plugins/webview.hpp"

#include "shell/app/app.hpp"

namespace shell {

namespace {

class WebviewPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "webview"; }
  bool handle(App& app, PluginCall& call) override {
    WindowControl* window = app.window();
    if (call.command == "get_all_webviews") {
      call.reply.deliver(
          CommandReply::success(Json::array({{{"windowLabel", "main"}, {"label", "main"}}})));
    } else if (call.command == "webview_size" && window) {
      call.reply.deliver(CommandReply::success(window->query("inner_size")));
    } else if (call.command == "webview_position") {
      call.reply.deliver(CommandReply::success({{"x", 0}, {"y", 0}}));
    } else if (call.command == "internal_toggle_devtools") {
      call.reply.deliver(CommandReply::success(nullptr));
    } else {
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}  // namespace shell
