#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell {
// "deep-link": URLs of the configured schemes, from the command line or a second instance.
std::unique_ptr<Plugin> make_deep_link_plugin();
}  // namespace shell
