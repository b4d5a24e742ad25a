#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell {
// "updater": release check, download, minisign signature check and installation.
std::unique_ptr<Plugin> make_updater_plugin();
}  // namespace shell
