// The managed Discord state: a lock around the optional presence connection. A task that fails
// while holding the lock leaves it poisoned for every later call.
#pragma once

#include <exception>
#include <mutex>
#include <optional>

#include "src/lib/presence/presence_connection.hpp"

namespace velmora {

struct DiscordRPC {
  std::mutex lock;
  bool poisoned = false;  // set under the lock, never cleared
  std::optional<PresenceConnection> connection;
};

// Holds the DiscordRPC lock for one scope. Leaving the scope by an exception poisons the lock,
// since the holder may have left the connection half-written.
class DiscordRPCGuard {
 public:
  explicit DiscordRPCGuard(DiscordRPC& state)
      : state_(state), hold_(state.lock), exceptions_(std::uncaught_exceptions()) {}
  ~DiscordRPCGuard() {
    if (std::uncaught_exceptions() > exceptions_) state_.poisoned = true;
  }
  DiscordRPCGuard(const DiscordRPCGuard&) = delete;
  DiscordRPCGuard& operator=(const DiscordRPCGuard&) = delete;

  bool poisoned() const { return state_.poisoned; }
  std::optional<PresenceConnection>& connection() { return state_.connection; }

 private:
  DiscordRPC& state_;
  std::lock_guard<std::mutex> hold_;
  int exceptions_;
};

}  // namespace velmora
