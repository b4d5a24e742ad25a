// The "resources" plugin: the page closes resources it holds by id.
#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {

std::unique_ptr<Plugin> make_resources_plugin();

}  // namespace shell
