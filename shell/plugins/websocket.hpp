#pragma once

#include <memory>

#include "shell/ipc/plugin.hpp"
#include "shell/net/websocket_protocol.hpp"

namespace shell {
// What the page hears after a network change or a resume from sleep (no payload): the moment
// when a session may have lapsed unseen, so the page checks it.
inline constexpr const char* kNetworkChangedEvent = "network://changed";

// "websocket": WebSocket client connections whose messages stream to a page channel. Once
// initialised, a network change or a resume from sleep probes every open connection and is
// told to the page's listeners of kNetworkChangedEvent.
std::unique_ptr<Plugin> make_websocket_plugin(ws::Limits limits = {});
}  // namespace shell
