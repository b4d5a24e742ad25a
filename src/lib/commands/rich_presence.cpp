#include "src/lib/commands/rich_presence.hpp"

namespace velmora {

shell::ErrorOr<void> update_rich_presence(DiscordRPC&, const std::string&, const std::string&,
                                          const std::string&) {
  return shell::fail("Discord RPC client is not initialized");
}

}  // namespace velmora
