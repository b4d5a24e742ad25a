/*
 * Finds which socket file a confined web process would get for a DISPLAY value, connects to it
 * without blocking to learn whether anyone listens and who, and compares that listener with the
 * server at the other end of the program's own connection. confined_x11_display_problem runs these
 * in that order: parse the display, ask the own connection's peer, probe the file, then word the
 * verdict. A display not of the form ":<n>" is always a problem; a probe that cannot tell, or an
 * own connection whose peer cannot be asked, is never one.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/base/os_error.hpp"
#include "shell/platform/display_reach.hpp"

namespace shell::platform {

namespace fs = std::filesystem;

namespace {

// The socket this probe opened, closed on every way out.
class ProbeSocket {
 public:
  // Close-on-exec keeps the probe out of any child; non-blocking makes connect return at once. A
  // failed socket leaves fd_ negative, which get() reports and the destructor skips.
  ProbeSocket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~ProbeSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  ProbeSocket(const ProbeSocket&) = delete;
  ProbeSocket& operator=(const ProbeSocket&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads as "process 812 of user 1000", for the messages below.
std::string describe(const SocketPeer& server) {
  return "process " + std::to_string(server.pid) + " of user " + std::to_string(server.uid);
}

}  // namespace

std::optional<fs::path> x11_socket_file(std::string_view display, const fs::path& socket_folder) {
  // As WebKit reads it: a colon, the number's digits, then anything (the screen) or nothing.
  if (display.size() < 2 || display[0] != ':') return std::nullopt;
  // Counts the digits after the colon: ":12.0" stops at '.', giving end 3 and the file X12.
  std::size_t end = 1;
  while (end < display.size() && display[end] >= '0' && display[end] <= '9') ++end;
  // No digit at all (":.1", ":x") names no socket file, like "unix:0" or "host:0" above, which
  // fail the colon test.
  if (end == 1) return std::nullopt;
  return socket_folder / ("X" + std::string(display.substr(1, end - 1)));
}

SocketFileProbe probe_socket_file(const fs::path& file) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& name = file.native();
  // sun_path must hold the name and its closing NUL, so a name that fills it exactly is refused
  // too.
  if (name.size() >= sizeof address.sun_path) {
    return {SocketFileProbe::State::unknown, {}, "the socket's path is too long"};
  }
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  ProbeSocket probe;
  if (probe.get() < 0) return {SocketFileProbe::State::unknown, {}, os_error_text(errno)};
  // Not blocking: a listener whose queue is full must not hold up the start.
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Kept at once, before anything else can overwrite errno.
    const int code = errno;
    // A folder on the path that is missing or not a folder counts as no file.
    if (code == ENOENT || code == ENOTDIR) return {SocketFileProbe::State::missing, {}, {}};
    if (code == ECONNREFUSED) return {SocketFileProbe::State::not_served, {}, {}};
    return {SocketFileProbe::State::unknown, {}, os_error_text(code)};
  }
  // On a connected local socket the peer is the listener, with the credentials it had when it
  // listened.
  auto server = socket_peer(probe.get());
  if (!server) return {SocketFileProbe::State::unknown, {}, server.error()};
  return {SocketFileProbe::State::served, server.value(), {}};
}

std::optional<std::string> confined_x11_problem(std::string_view display, const fs::path& file,
                                                const SocketPeer& own,
                                                const SocketFileProbe& probe) {
  const std::string shown = "the display \"" + std::string(display) + "\"";
  const std::string why = "; the page's sandboxed process reaches a display only through that file";
  switch (probe.state) {
    case SocketFileProbe::State::missing:
      return shown + " has no socket file " + file.string() + why +
             " (is the server in another network namespace, or was the file removed?)";
    case SocketFileProbe::State::not_served:
      return shown + " has a socket file " + file.string() + " that no server listens on" + why;
    case SocketFileProbe::State::served:
      // Equal only when pid, uid and gid all match.
      if (probe.server == own) return std::nullopt;
      return shown + " is served by " + describe(own) + ", but its socket file " + file.string() +
             " by " + describe(probe.server) + why;
    case SocketFileProbe::State::unknown:
      return std::nullopt;
  }
  // Reached only by a state outside the four named ones.
  return std::nullopt;
}

std::optional<std::string> confined_x11_display_problem(int connection_fd, std::string_view display,
                                                        const fs::path& socket_folder) {
  const auto file = x11_socket_file(display, socket_folder);
  if (!file) {
    return "the display \"" + std::string(display) +
           "\" is not a local display of the form \":<number>\", the only kind the page's "
           "sandboxed process can reach";
  }
  auto own = socket_peer(connection_fd);
  // A connection whose server cannot be asked (not a local socket): nothing to compare with.
  if (!own) return std::nullopt;
  return confined_x11_problem(display, *file, own.value(), probe_socket_file(*file));
}

}  // namespace shell::platform
