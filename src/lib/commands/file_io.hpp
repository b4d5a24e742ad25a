// Whole-file reads and replacing writes, with the system's error texts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/base/result.hpp"

namespace velmora {

// Closes the descriptor it holds when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

// True exactly when the system can report on the path (it follows symbolic links).
bool has_metadata(const std::filesystem::path& path);
// True when the path names a plain file (not a folder, not a device).
bool is_plain_file(const std::filesystem::path& path);

// The whole file; a folder at the path fails with the system's text for reading a folder.
shell::ErrorOr<std::vector<std::uint8_t>> read_entire_file(const std::filesystem::path& path);

// The rest of an open file, read from where it stands; the descriptor stays open.
shell::ErrorOr<std::vector<std::uint8_t>> read_open_file(int fd);

struct ReplaceFailure {
  enum class Stage { kCreate, kWrite } stage;
  std::string text;  // the system's error text
};

// Writes `bytes` to a new file beside `target` and renames it over `target`
// (shell::replace_file_atomically), so the target holds either its old content or all of the new
// one: a failed or interrupted write, a crash or a power cut never leaves it truncated or half
// written, and two writers never leave a mixture. A failure to
// create the new file or to put it in place is kCreate; a failure while writing is kWrite.
std::optional<ReplaceFailure> replace_file_contents(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes);

}  // namespace velmora
