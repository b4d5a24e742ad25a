#include "src/lib/presence/presence_connection.hpp"

namespace velmora {

shell::ErrorOr<PresenceConnection> presence_connection_new(std::string application_id) {
  return PresenceConnection(std::move(application_id));
}

shell::ErrorOr<void> presence_connect(PresenceConnection&) {
  return shell::fail("Couldn't connect to the Discord IPC socket");
}

}  // namespace velmora
