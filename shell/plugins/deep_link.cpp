#include "shell/plugins/deep_link.hpp"

namespace shell {

namespace {
class DeepLinkPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "deep-link"; }
  bool handle(App&, PluginCall&) override { return false; }
};
}  // namespace

std::unique_ptr<Plugin> make_deep_link_plugin() { return std::make_unique<DeepLinkPlugin>(); }

}  // namespace shell
