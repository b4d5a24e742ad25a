#include "shell/plugins/app_info.hpp"

#include "shell/app/app.hpp"

namespace shell {

namespace {

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }
  bool handle(App& app, PluginCall& call) override {
    if (call.command == "version") {
      call.reply.deliver(CommandReply::success(app.config().version));
    } else if (call.command == "name") {
      call.reply.deliver(CommandReply::success(app.config().product_name));
    } else if (call.command == "shell_version") {
      call.reply.deliver(CommandReply::success(kShellVersion));
    } else {
      return false;
    }
    return true;
  }
  static constexpr const char* kShellVersion = "1.0.0";
};

}  // namespace

std::unique_ptr<Plugin> make_app_plugin() { return std::make_unique<AppPlugin>(); }

}  // namespace shell
