// The "webview" plugin: the one web view's facts.
#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"

namespace shell {

std::unique_ptr<Plugin> make_webview_plugin();

}  // namespace shell
