#include "shell/plugins/process.hpp"

namespace shell {

namespace {
class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
  bool handle(App&, PluginCall&) override { return false; }
};
}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace shell
