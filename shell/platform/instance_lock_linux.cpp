#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "shell/os_error.hpp"
#include "shell/platform/instance_lock.hpp"

namespace shell::platform {

namespace {

const char* absolute_env(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : nullptr;
}

}  // namespace

ErrorOr<std::filesystem::path> instance_runtime_dir(std::string_view identifier) {
  if (const char* runtime = absolute_env("XDG_RUNTIME_DIR")) return std::filesystem::path(runtime);
  const char* temporary = absolute_env("TMPDIR");
  std::filesystem::path dir = std::filesystem::path(temporary ? temporary : "/tmp") /
                              (std::string(identifier) + "-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(dir.string() + ": " + os_error_text(errno));
  }
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return fail(dir.string() + ": " + os_error_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return fail(dir.string() + " is not a private folder of this user");
  }
  return dir;
}

ErrorOr<std::optional<InstanceLock>> InstanceLock::try_acquire(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(file.string() + ": " + os_error_text(errno));
  InstanceLock lock(fd);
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
