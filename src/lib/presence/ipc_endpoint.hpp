// The OS seam of the Discord IPC client: where the local Discord client listens, and one open
// byte stream to it. Each platform has one backend file in platform/; the names below are plain
// data.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/base/result.hpp"

namespace velmora {

using Deadline = std::chrono::steady_clock::time_point;
// Looks up an environment variable; nullptr when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The named pipes of the Windows Discord client, "\\?\pipe\discord-ipc-0" to "-9", in order.
std::vector<std::string> discord_pipe_names();

// The Unix sockets of the Discord client: "discord-ipc-0" to "-9" in order, each looked for under
// $XDG_RUNTIME_DIR, $TMPDIR, $TMP, $TEMP and /tmp, and there also in the flatpak and snap
// sub-folders Discord's packages use.
std::vector<std::string> discord_socket_paths(const EnvironmentLookup& environment);

// This platform's endpoint names, in the order they are tried.
std::vector<std::string> ipc_endpoint_names();

// One open connection to an endpoint. Reads and writes wait no later than their deadline; a
// failure carries the operating system's error text.
class IpcEndpoint {
 public:
  IpcEndpoint(IpcEndpoint&& other) noexcept;
  IpcEndpoint& operator=(IpcEndpoint&& other) noexcept;
  IpcEndpoint(const IpcEndpoint&) = delete;
  IpcEndpoint& operator=(const IpcEndpoint&) = delete;
  ~IpcEndpoint();

  shell::ErrorOr<void> write_all(std::span<const std::uint8_t> bytes, Deadline deadline);
  shell::ErrorOr<std::vector<std::uint8_t>> read_exact(std::size_t count, Deadline deadline);

  // From here on, on the main loop: whatever the client sends is read and dropped as it comes,
  // so its answers never fill the connection, and `send` never waits.
  void watch_on_main_loop();
  // Sends what the connection takes now and sends the rest as room comes, after what earlier
  // sends left; fails when more than 1 MiB would wait (a Discord client that stopped reading).
  shell::ErrorOr<void> send(std::span<const std::uint8_t> bytes);

 private:
  struct Watch;
  explicit IpcEndpoint(std::intptr_t handle);
  void close();

  std::intptr_t handle_;
  std::unique_ptr<Watch> watch_;
  friend shell::ErrorOr<IpcEndpoint> open_ipc_endpoint(const std::string& name,
                                                       std::uint32_t owner);
};

// Opens one endpoint by name without waiting for a busy listener. Only a listener of the user
// `owner` is taken: another user may have made a socket of that name in a shared folder.
shell::ErrorOr<IpcEndpoint> open_ipc_endpoint(const std::string& name, std::uint32_t owner);

}  // namespace velmora
