// How one running instance announces itself: an exclusive lock on a file in a private runtime
// folder (platform::private_runtime_dir), which the kernel releases when the holder dies.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/base/result.hpp"

namespace shell::platform {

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
