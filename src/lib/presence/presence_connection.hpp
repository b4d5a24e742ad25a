// The Discord Rich Presence IPC client: one connection to the local Discord client.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.hpp"
#include "src/lib/presence/ipc_endpoint.hpp"
#include "src/lib/presence/presence_activity.hpp"

namespace velmora {

// How long the Discord client may take to answer the handshake; a client that accepts but never
// answers must not hold the start-up.
inline constexpr std::chrono::milliseconds kPresenceAnswerLimit{2000};
// How long one frame may wait for room in a Discord client that has stopped reading.
inline constexpr std::chrono::milliseconds kPresenceSendLimit{2000};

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
                                               std::chrono::milliseconds);
  friend shell::ErrorOr<void> presence_set_activity(PresenceConnection&, const PresenceActivity&);
};

// Fails for an application id that is not a text of decimal digits.
shell::ErrorOr<PresenceConnection> presence_connection_new(std::string application_id);

// Opens the first endpoint that accepts, in order, sends the handshake and reads one answer
// frame, which must be JSON. On failure the connection holds nothing open.
shell::ErrorOr<void> presence_connect(PresenceConnection& connection,
                                      const std::vector<std::string>& endpoints,
                                      std::chrono::milliseconds answer_limit);
// The same over this platform's endpoints with the usual answer limit.
shell::ErrorOr<void> presence_connect(PresenceConnection& connection);

// Writes one SET_ACTIVITY frame for this process; Discord's answer is not read.
shell::ErrorOr<void> presence_set_activity(PresenceConnection& connection,
                                           const PresenceActivity& activity);

}  // namespace velmora
