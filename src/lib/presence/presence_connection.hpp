// The Discord Rich Presence IPC client: one connection to the local Discord client.
#pragma once

#include <memory>
#include <string>

#include "shell/result.hpp"

namespace velmora {

class PresenceConnection {
 public:
  PresenceConnection() = default;
  explicit PresenceConnection(std::string application_id)
      : application_id_(std::move(application_id)) {}
  const std::string& application_id() const { return application_id_; }

 private:
  std::string application_id_;
};

shell::ErrorOr<PresenceConnection> presence_connection_new(std::string application_id);
shell::ErrorOr<void> presence_connect(PresenceConnection& connection);

}  // namespace velmora
