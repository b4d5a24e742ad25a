// The Discord client's Unix-domain sockets.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "shell/os_error.hpp"
#include "src/lib/presence/ipc_endpoint.hpp"

namespace velmora {

namespace {

using shell::os_error_text;

// Waits until the socket is ready for `events`; false with errno set on failure or time-out.
bool wait_ready(int fd, short events, Deadline deadline) {
  // Loops because poll can be interrupted. Each pass recomputes the time left from the one
  // deadline, so retries never stretch the total wait.
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than one whole millisecond left counts as expired, because the cast truncates. Setting
    // ETIMEDOUT lets callers report the time-out the same way as a poll failure.
    if (left.count() <= 0) {
      errno = ETIMEDOUT;
      return false;
    }
    pollfd entry{fd, events, 0};
    // The extra millisecond covers the truncation. With 1.7 ms left, poll gets 2 ms and does not
    // wake just short of the deadline. A zero return loops back and ends at the expiry check.
    int ready = ::poll(&entry, 1, static_cast<int>(left.count()) + 1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::vector<std::string> ipc_endpoint_names() {
  return discord_socket_paths([](const char* name) { return std::getenv(name); });
}

IpcEndpoint::IpcEndpoint(IpcEndpoint&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

IpcEndpoint& IpcEndpoint::operator=(IpcEndpoint&& other) noexcept {
  if (this != &other) {
    // Closes this endpoint's own socket first, so it is not leaked when the other's socket is
    // taken over.
    close();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

IpcEndpoint::~IpcEndpoint() { close(); }

void IpcEndpoint::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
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
    // The socket is non-blocking, so a full buffer gives EAGAIN and wait_ready then waits for
    // room. If the wait times out, its ETIMEDOUT becomes the reported error.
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
    // A zero-byte recv is end of stream, meaning the peer closed. A request for zero bytes never
    // reaches recv and returns an empty vector.
    if (n == 0) return shell::fail("the Discord client closed the connection");
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_ready(fd, POLLIN, deadline)) continue;
    return shell::fail(os_error_text(errno));
  }
  return bytes;
}

shell::ErrorOr<IpcEndpoint> open_ipc_endpoint(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A name as long as sun_path is refused, so the zeroed address keeps a terminating NUL.
  if (name.empty() || name.size() >= sizeof(address.sun_path)) {
    return shell::fail(os_error_text(ENAMETOOLONG));
  }
  std::memcpy(address.sun_path, name.data(), name.size());
  // Non-blocking throughout: a listener with a full backlog refuses at once, and every later
  // wait has a deadline.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return shell::fail(os_error_text(errno));
  // The socket is wrapped before connect, so the early return on a failed connect closes it
  // through the destructor.
  IpcEndpoint endpoint(fd);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return shell::fail(os_error_text(errno));
  }
  return endpoint;
}

}  // namespace velmora
