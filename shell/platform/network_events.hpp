// The desktop's word that connections may have died unseen: the network changed (another Wi-Fi,
// a cable pulled, a VPN up or down) or the machine woke from sleep.
#pragma once

#include <functional>
#include <memory>

namespace shell::platform {

class NetworkEvents {
 public:
  virtual ~NetworkEvents() = default;
};

// Starts watching; `changed` runs on the calling thread's main context after each such event.
// Nothing here blocks that context: the sources are reached asynchronously, and one that is
// missing (no system bus, no network monitor) is left out. Watching ends with the object.
std::unique_ptr<NetworkEvents> watch_network_events(std::function<void()> changed);

}  // namespace shell::platform
