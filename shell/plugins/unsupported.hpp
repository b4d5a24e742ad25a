// Plugins the grants admit but that have no backend here (image, menu, tray): each call
// answers that it is not supported on this platform.
#pragma once

#include <memory>
#include <string>

#include "shell/ipc/plugin.hpp"

namespace shell {

std::unique_ptr<Plugin> make_unsupported_plugin(std::string name);

}  // namespace shell
