#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {
// "process": process control (exit, restart); registered, none of its commands granted.
std::unique_ptr<Plugin> make_process_plugin();
}  // namespace shell
