#include "src/lib/commands/rich_presence.hpp"

namespace velmora {

shell::ErrorOr<void> update_rich_presence(DiscordRPC& state, const std::string& details,
                                          const std::string& state_text,
                                          const std::string& large_image) {
  DiscordRPCGuard guard(state);
  if (guard.poisoned()) return shell::fail("poisoned lock: another task failed inside");
  auto& connection = guard.connection();
  if (!connection) return shell::fail("Discord RPC client is not initialized");
  PresenceActivity activity;
  activity.state = state_text;
  activity.details = details;
  activity.assets = PresenceAssets{.large_image = large_image, .large_text = kPresenceHoverText};
  // The lock stays held until the frame is queued whole; frames go out in order.
  return presence_set_activity(*connection, activity);
}

}  // namespace velmora
