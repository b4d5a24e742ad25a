#include "shell/plugins/websocket.hpp"

namespace shell {

namespace {
class WebsocketPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "websocket"; }
  bool handle(App&, PluginCall&) override { return false; }
};
}  // namespace

std::unique_ptr<Plugin> make_websocket_plugin() { return std::make_unique<WebsocketPlugin>(); }

}  // namespace shell
