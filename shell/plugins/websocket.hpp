#pragma once

#include <memory>

#include "shell/plugin.hpp"

namespace shell {
// "websocket": WebSocket client connections whose messages stream to a page channel.
std::unique_ptr<Plugin> make_websocket_plugin();
}  // namespace shell
