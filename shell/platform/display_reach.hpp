// Whether the X display this program is connected to is the one its confined web processes will
// reach. One backend file per platform.
//
// WebKit's sandbox gives each web process its own network namespace, so the abstract socket
// through which the program itself usually reaches the server is not there for it: it gets only
// the socket file /tmp/.X11-unix/X<n> of a DISPLAY of the form ":<n>[.<screen>]", bound in if the
// file exists when the process starts. When that file is missing, or belongs to another server
// than the program's (another run in another network namespace that shares /tmp), the web
// process cannot show the page, and WebKit aborts the whole program with a message nobody can act
// on. Said at start, in our words, the user knows which display to fix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/platform/peer_user.hpp"

namespace shell::platform {

// The socket file a confined web process gets for `display` (a DISPLAY value), beneath
// `socket_folder`; none for a display it is given no way to at all (over TCP, "unix:<n>", a path).
std::optional<std::filesystem::path> x11_socket_file(
    std::string_view display, const std::filesystem::path& socket_folder = "/tmp/.X11-unix");

// What a connection to a socket file met.
struct SocketFileProbe {
  enum class State {
    missing,     // no file there
    not_served,  // a file nobody listens on (a server that ended without removing it)
    served,      // a listener: `server`
    unknown,     // could not tell (a busy listener, an odd error): not held against the display
  } state = State::unknown;
  SocketPeer server;
  std::string detail;  // the system's text for `unknown`
};

SocketFileProbe probe_socket_file(const std::filesystem::path& file);

// Why a confined web process could not reach `display`, when the program's own connection is
// served by `own` and the display's socket file `file` was probed as `probe`; none when it can.
std::optional<std::string> confined_x11_problem(std::string_view display,
                                                const std::filesystem::path& file,
                                                const SocketPeer& own,
                                                const SocketFileProbe& probe);

// The same for this program's live connection `connection_fd` to `display`: probes the socket
// file beneath `socket_folder` and compares its server with the connection's.
std::optional<std::string> confined_x11_display_problem(
    int connection_fd, std::string_view display,
    const std::filesystem::path& socket_folder = "/tmp/.X11-unix");

}  // namespace shell::platform
