// The per-user place where one running instance announces itself: a private runtime folder,
// and an exclusive lock on a file in it that the kernel releases when the holder dies.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/result.hpp"

namespace shell::platform {

// $XDG_RUNTIME_DIR, which is private to the user. Without it, a folder of our own under the
// temporary folder ($TMPDIR, else /tmp), created for this user alone; a folder there that
// another user owns or that others can enter is refused rather than trusted.
ErrorOr<std::filesystem::path> instance_runtime_dir(std::string_view identifier);

class InstanceLock {
 public:
  // Empty when another process holds the lock; a failure when the file cannot be opened.
  static ErrorOr<std::optional<InstanceLock>> try_acquire(const std::filesystem::path& file);

  InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace shell::platform
