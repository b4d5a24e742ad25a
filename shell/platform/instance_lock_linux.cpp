/*
 * Opens or creates the lock file and takes a non-blocking exclusive flock on it; the object owns
 * the descriptor, and closing it drops the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "shell/base/os_error.hpp"
#include "shell/platform/instance_lock.hpp"

namespace shell::platform {

ErrorOr<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& file) {
  // O_NOFOLLOW refuses a link planted at the file's name.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(file.string() + ": " + os_error_text(errno));
  // Owned at once, so each failing return below closes the descriptor.
  InstanceLock lock(fd);
  // An interrupted call is retried; a lock held elsewhere gives an empty result, not a failure.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
    return fail(file.string() + ": " + os_error_text(errno));
  }
  return std::optional<InstanceLock>(std::move(lock));
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace shell::platform
