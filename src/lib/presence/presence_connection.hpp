// The Discord Rich Presence IPC client: one connection to the local Discord client.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/base/result.hpp"
#include "src/lib/presence/ipc_endpoint.hpp"
#include "src/lib/presence/presence_activity.hpp"

namespace velmora {

// How long the Discord client may take to answer the handshake; a client that accepts but never
// answers must not hold the start-up.
inline constexpr std::chrono::milliseconds kPresenceAnswerLimit{2000};

class PresenceConnection {
 public:
  explicit PresenceConnection(std::string application_id)
      : application_id_(std::move(application_id)) {}
  const std::string& application_id() const { return application_id_; }
  bool connected() const { return connected_; }

 private:
  std::string application_id_;
  std::optional<IpcEndpoint> endpoint_;
  bool connected_ = false;

  friend shell::ErrorOr<void> presence_connect(PresenceConnection&, const std::vector<std::string>&,
                                               std::chrono::milliseconds, std::uint32_t);
  friend shell::ErrorOr<void> presence_set_activity(PresenceConnection&, const PresenceActivity&);
};

// Fails for an application id that is not a text of decimal digits.
shell::ErrorOr<PresenceConnection> presence_connection_new(std::string application_id);

// Opens the first endpoint that accepts and whose listener is the user `owner`, in order, sends
// the handshake and reads one answer frame, which must be JSON; Discord's later answers are then
// dropped on the main loop as they come. On failure the connection holds nothing open.
shell::ErrorOr<void> presence_connect(PresenceConnection& connection,
                                      const std::vector<std::string>& endpoints,
                                      std::chrono::milliseconds answer_limit, std::uint32_t owner);
// The same over this platform's endpoints with the usual answer limit, for this process's user.
shell::ErrorOr<void> presence_connect(PresenceConnection& connection);

// Sends one SET_ACTIVITY frame for this process without waiting: what the connection has no room
// for yet goes as room comes. Discord's answer is not read.
shell::ErrorOr<void> presence_set_activity(PresenceConnection& connection,
                                           const PresenceActivity& activity);

}  // namespace velmora
