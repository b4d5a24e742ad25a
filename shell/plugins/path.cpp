#include "shell/plugins/path.hpp"

namespace shell {

namespace {
class PathPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "path"; }
  bool handle(App&, PluginCall&) override { return false; }
};
}  // namespace

std::unique_ptr<Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}  // namespace shell
