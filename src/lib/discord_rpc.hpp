// The managed Discord state: a lock around the optional presence connection. A task that fails
// while holding the lock leaves it poisoned for every later call.
#pragma once

#include <mutex>
#include <optional>

#include "src/lib/presence/presence_connection.hpp"

namespace velmora {

struct DiscordRPC {
  std::mutex lock;
  bool poisoned = false;
  std::optional<PresenceConnection> connection;
};

}  // namespace velmora
