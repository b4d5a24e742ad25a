#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {
// "os": the read-only platform_info_global object in every page, and the OS queries.
std::unique_ptr<Plugin> make_os_plugin();
}  // namespace shell
