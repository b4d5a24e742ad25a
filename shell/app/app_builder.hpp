// The application builder: plugins in order, managed state keyed by type, one command handler
// and one set-up hook. Named after the operations the start-up performs on it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <typeindex>
#include <vector>

#include "shell/base/result.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/plugin.hpp"

namespace shell {

class App;
using SetupHook = std::function<ErrorOr<void>(App&)>;

struct AppBuilder {
  std::vector<std::unique_ptr<Plugin>> plugins;
  std::map<std::type_index, std::shared_ptr<void>> states;
  CommandHandler command_handler;
  SetupHook setup_hook;
};

// An empty plugin list, a handler that handles no command and a hook that does nothing.
AppBuilder new_app_builder();
void add_plugin(AppBuilder& builder, std::unique_ptr<Plugin> plugin);
void set_command_handler(AppBuilder& builder, CommandHandler handler);
void set_setup_hook(AppBuilder& builder, SetupHook hook);

// One value per type; a second value of the same type is refused (returns false), as the
// first stays managed.
template <typename T>
bool manage_state(AppBuilder& builder, std::shared_ptr<T> value) {
  return builder.states.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(value))
      .second;
}

}  // namespace shell
