// Who is at the other end of a local socket, for services that answer only their own user.
#pragma once

#include <cstdint>

#include "shell/base/result.hpp"

namespace shell::platform {

// The process at the other end of a connected local socket, as the kernel recorded it when that
// end connected or listened (its id as this process's namespace sees it).
struct SocketPeer {
  std::int64_t pid = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  bool operator==(const SocketPeer&) const = default;
};

ErrorOr<SocketPeer> socket_peer(int fd);

// The user id of the process that holds the other end of the connected local socket `fd`.
ErrorOr<std::uint32_t> socket_peer_user(int fd);

// This process's user id.
std::uint32_t current_user();

}  // namespace shell::platform
