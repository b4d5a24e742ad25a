// The "app" plugin: the program's name and version, and the shell's.
#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {

std::unique_ptr<Plugin> make_app_plugin();

}  // namespace shell
