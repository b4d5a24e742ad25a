#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"
#include "shell/net/websocket_protocol.hpp"

namespace shell {
// "websocket": WebSocket client connections whose messages stream to a page channel. Once
// initialised, a network change or a resume from sleep probes every open connection.
std::unique_ptr<Plugin> make_websocket_plugin(ws::Limits limits = {});
}  // namespace shell
