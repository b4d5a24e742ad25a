/*
 * Asks the kernel, through SO_PEERCRED, for the pid, uid and gid of a local socket's peer; the
 * user-only variant reuses it.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "shell/base/os_error.hpp"
#include "shell/platform/peer_user.hpp"

namespace shell::platform {

ErrorOr<SocketPeer> socket_peer(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // Fails for a descriptor that is not a connected local socket, with the system's text.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return fail(os_error_text(errno));
  }
  return SocketPeer{credentials.pid, static_cast<std::uint32_t>(credentials.uid),
                    static_cast<std::uint32_t>(credentials.gid)};
}

// A failure of socket_peer is passed on unchanged.
ErrorOr<std::uint32_t> socket_peer_user(int fd) { return TRY(socket_peer(fd)).uid; }

std::uint32_t current_user() { return static_cast<std::uint32_t>(::getuid()); }

}  // namespace shell::platform
