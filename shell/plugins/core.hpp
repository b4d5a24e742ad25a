// The shell's built-in plugins, added after the program's own: window, app, event, resources,
// webview, path, image, menu, tray.
#pragma once

#include <memory>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {

// The attribute that marks the page's title-bar drag region.
inline constexpr const char* drag_region_attribute = "data-velmora-drag-region";

std::vector<std::unique_ptr<Plugin>> make_builtin_plugins();

}  // namespace shell
