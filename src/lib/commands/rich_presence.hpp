// update_rich_presence: sets the Discord activity through the managed connection.
#pragma once

#include <string>

#include "shell/base/result.hpp"
#include "src/lib/discord_rpc.hpp"

namespace velmora {

// Shown when the pointer rests on the large image; the same on every call.
inline constexpr const char* kPresenceHoverText = "В Velmora";

// Sends the whole activity (texts unchanged, empty ones included) and does not read Discord's
// answer. Failures: the poisoned lock, no connection, or the OS error text of the failed send.
shell::ErrorOr<void> update_rich_presence(DiscordRPC& state, const std::string& details,
                                          const std::string& state_text,
                                          const std::string& large_image);

}  // namespace velmora
