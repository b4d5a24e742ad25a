// The Discord client's Unix-domain sockets.
#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "shell/base/os_error.hpp"
#include "shell/platform/peer_user.hpp"
#include "src/lib/presence/ipc_endpoint.hpp"

namespace velmora {

namespace {

using shell::os_error_text;

// At most this many bytes wait for a Discord client that has stopped reading; past it a send
// fails instead of queueing more.
constexpr std::size_t kLargestUnsentBytes = 1 << 20;

// Waits until the socket is ready for `events`; false with errno set on failure or time-out.
bool wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(left.count()) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

// The main loop's sources on the connection and what `send` could not hand over yet. Kept apart
// from the endpoint so that the sources' pointer to it survives moves of the endpoint.
struct IpcEndpoint::Watch {
  int fd = -1;
  guint reading = 0;
  guint writing = 0;
  std::vector<std::uint8_t> unsent;

  ~Watch() {
    if (reading) g_source_remove(reading);
    if (writing) g_source_remove(writing);
  }

  // Reads and drops what has arrived, a bounded amount so that a flood cannot hold the loop;
  // false once the client has closed its end or the connection failed.
  bool drop_arrived() {
    std::uint8_t scratch[16384];
    for (int turn = 0; turn < 64; ++turn) {
      ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
  }

  // Hands over as much of `unsent` as the connection takes now; false with errno set on failure.
  bool send_unsent() {
    std::size_t sent = 0;
    bool ok = true;
    while (sent < unsent.size()) {
      // MSG_NOSIGNAL: a client that has gone away is an error text, not a SIGPIPE.
      ssize_t n =
          ::send(fd, unsent.data() + sent, unsent.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      ok = errno == EAGAIN || errno == EWOULDBLOCK;
      break;
    }
    unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(sent));
    return ok;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (watch->drop_arrived()) return G_SOURCE_CONTINUE;
    watch->reading = 0;  // nothing more comes; a send reports the failure
    return G_SOURCE_REMOVE;
  }

  static gboolean on_writable(gint, GIOCondition, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    if (watch->send_unsent() && !watch->unsent.empty()) return G_SOURCE_CONTINUE;
    // Sent, or failed: the next send reports a failure, and starts over.
    watch->writing = 0;
    return G_SOURCE_REMOVE;
  }
};

std::vector<std::string> ipc_endpoint_names() {
  return discord_socket_paths([](const char* name) { return std::getenv(name); });
}

IpcEndpoint::IpcEndpoint(std::intptr_t handle) : handle_(handle), watch_(new Watch) {
  watch_->fd = static_cast<int>(handle);
}

IpcEndpoint::IpcEndpoint(IpcEndpoint&& other) noexcept
    : handle_(other.handle_), watch_(std::move(other.watch_)) {
  other.handle_ = -1;
}

IpcEndpoint& IpcEndpoint::operator=(IpcEndpoint&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    watch_ = std::move(other.watch_);
    other.handle_ = -1;
  }
  return *this;
}

IpcEndpoint::~IpcEndpoint() { close(); }

void IpcEndpoint::close() {
  watch_.reset();  // its sources go before the socket does
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

void IpcEndpoint::watch_on_main_loop() {
  if (!watch_ || watch_->reading) return;
  watch_->reading = g_unix_fd_add(watch_->fd, G_IO_IN, &Watch::on_readable, watch_.get());
}

shell::ErrorOr<void> IpcEndpoint::send(std::span<const std::uint8_t> bytes) {
  if (!watch_) return shell::fail(os_error_text(EBADF));
  Watch& watch = *watch_;
  // Answers not yet read would take the room that the client needs to go on reading.
  watch.drop_arrived();
  if (watch.unsent.size() + bytes.size() > kLargestUnsentBytes) {
    return shell::fail("the Discord client is not reading");
  }
  watch.unsent.insert(watch.unsent.end(), bytes.begin(), bytes.end());
  if (!watch.send_unsent()) {
    int error = errno;
    watch.unsent.clear();
    return shell::fail(os_error_text(error));
  }
  if (!watch.unsent.empty() && !watch.writing) {
    watch.writing = g_unix_fd_add(watch.fd, G_IO_OUT, &Watch::on_writable, &watch);
  }
  return {};
}

shell::ErrorOr<void> IpcEndpoint::write_all(std::span<const std::uint8_t> bytes,
                                            Deadline deadline) {
  int fd = static_cast<int>(handle_);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL: a client that has gone away is an error text, not a SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLOUT, deadline)) continue;
    return shell::fail(os_error_text(errno));
  }
  return {};
}

shell::ErrorOr<std::vector<std::uint8_t>> IpcEndpoint::read_exact(std::size_t count,
                                                                  Deadline deadline) {
  int fd = static_cast<int>(handle_);
  std::vector<std::uint8_t> bytes(count);
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::recv(fd, bytes.data() + got, count - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return shell::fail("the Discord client closed the connection");
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLIN, deadline)) continue;
    return shell::fail(os_error_text(errno));
  }
  return bytes;
}

shell::ErrorOr<IpcEndpoint> open_ipc_endpoint(const std::string& name, std::uint32_t owner) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof(address.sun_path)) {
    return shell::fail(os_error_text(ENAMETOOLONG));
  }
  std::memcpy(address.sun_path, name.data(), name.size());
  // Non-blocking throughout: a listener with a full backlog refuses at once, and every later
  // wait has a deadline.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return shell::fail(os_error_text(errno));
  IpcEndpoint endpoint(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return shell::fail(os_error_text(errno));
  }
  // Nothing is sent before the listener is known to be this user's own.
  if (TRY(shell::platform::socket_peer_user(fd)) != owner)
    return shell::fail(name + " is another user's socket");
  return endpoint;
}

}  // namespace velmora
