#include "shell/plugins/resource_table.hpp"

#include "shell/app/app.hpp"
#include "shell/ipc/ipc_arguments.hpp"

namespace shell {

namespace {

class ResourcesPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "resources"; }
  bool handle(App& app, PluginCall& call) override {
    if (call.command != "close") return false;
    auto rid = index_argument(call, "rid");
    if (!rid) {
      call.reply.deliver(CommandReply::failure(rid.error()));
      return true;
    }
    if (!app.resources().close(static_cast<std::uint32_t>(rid.value()))) {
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
