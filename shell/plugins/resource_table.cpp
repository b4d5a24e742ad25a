#include "shell/plugins/resource_table.hpp"

#include "shell/app.hpp"

namespace shell {

namespace {

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool handle(App& app, PluginCall& call) override {
    if (call.command != "close") return false;
    if (!call.args.is_object() || !call.args.contains("rid") ||
        !call.args["rid"].is_number_unsigned()) {
      call.reply.deliver(CommandReply::failure("invalid args `rid` for command `close`"));
      return true;
    }
    if (!app.resources().close(call.args["rid"].get<std::uint32_t>())) {
      call.reply.deliver(CommandReply::failure("resource id is invalid"));
      return true;
    }
    call.reply.deliver(CommandReply::success(nullptr));
    return true;
  }
};

}  // namespace

std::unique_ptr<Plugin> make_resources_plugin() { return std::make_unique<ResourcesPlugin>(); }

}  // namespace shell
