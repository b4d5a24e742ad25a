#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell {
// "path": path joining and inspection with the platform's separator.
std::unique_ptr<Plugin> make_path_plugin();
}  // namespace shell
