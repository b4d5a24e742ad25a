// update_rich_presence: sets the Discord activity through the managed connection.
#pragma once

#include <string>

#include "shell/result.hpp"
#include "src/lib/discord_rpc.hpp"

namespace velmora {

shell::ErrorOr<void> update_rich_presence(DiscordRPC& state, const std::string& details,
                                          const std::string& state_text,
                                          const std::string& large_image);

}  // namespace velmora
