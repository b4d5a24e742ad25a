#include "shell/plugins/unsupported.hpp"

#include <string>

#include "shell/ipc/ipc_arguments.hpp"

namespace shell {

namespace {

Failure unsupported(const std::string& plugin, const std::string& command) {
  return fail(plugin_command_key(plugin, command) + " is not supported on this platform");
}

// Admitted by the grants but without a backend here: a clear error rather than a refusal.
class UnsupportedPlugin final : public Plugin {
 public:
  explicit UnsupportedPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  // Every name, so no table.
  bool handle(PluginHost&, CommandInvocation& call) override {
    answer(call.reply, ErrorOr<void>(unsupported(name_, call.command)));
    return true;
  }

 private:
  std::string name_;
};

}  // namespace

std::unique_ptr<Plugin> make_unsupported_plugin(std::string name) {
  return std::make_unique<UnsupportedPlugin>(std::move(name));
}

}  // namespace shell
