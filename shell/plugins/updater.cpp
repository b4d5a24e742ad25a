#include "shell/plugins/updater.hpp"

namespace shell {

namespace {
class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  bool handle(App&, PluginCall&) override { return false; }
};
}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace shell
