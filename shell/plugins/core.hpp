// The shell's built-in plugins, added after the program's own: window, app, event, resources,
// webview, path, image, menu, tray.
#pragma once

#include <memory>
#include <vector>

#include "shell/ipc/plugin.hpp"

namespace shell {

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins();

}  // namespace shell
