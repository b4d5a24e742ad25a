// The "window" plugin: the main window's operations and facts, and the title bar's drag region.
#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {

// The attribute that marks the page's title-bar drag region.
inline constexpr const char* drag_region_attribute = "data-velmora-drag-region";

std::unique_ptr<Plugin> make_window_plugin();

}  // namespace shell
