#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell {
// "opener": opens URLs and paths with the desktop's default handler.
std::unique_ptr<Plugin> make_opener_plugin(bool open_links_on_click);
}  // namespace shell
