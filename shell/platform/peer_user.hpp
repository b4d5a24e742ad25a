// Who is at the other end of a local socket, for services that answer only their own user.
#pragma once

#include <cstdint>

#include "shell/result.hpp"

namespace shell::platform {

// The user id of the process that holds the other end of the connected local socket `fd`, as the
// kernel recorded it when that end connected or listened.
ErrorOr<std::uint32_t> socket_peer_user(int fd);

// This process's user id.
std::uint32_t current_user();

}  // namespace shell::platform
