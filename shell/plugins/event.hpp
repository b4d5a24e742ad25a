// The "event" plugin: the page's event listeners and the events it emits.
#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {

std::unique_ptr<Plugin> make_event_plugin();

}  // namespace shell
