#include "src/lib/commands/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "src/lib/commands/os_error.hpp"

namespace velmora {

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports the system's verdict (late write errors surface here).
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

bool has_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

// A name in the target's folder that no other writer picks: hidden, random, and short enough to
// stay within the system's limit on name length.
std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  std::random_device random;
  std::uint64_t tag = (std::uint64_t{random()} << 32) ^ random();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(tag));
  std::string base = target.filename().native().substr(0, 96);
  auto folder = target.parent_path();
  return (folder.empty() ? std::filesystem::path(".") : folder) / ("." + base + suffix);
}

// Every byte, or the errno of the failure (-1 when the system took no bytes). Written in pieces:
// one write() of a whole multi-megabyte body measured many times slower than the same bytes in
// 256 KiB pieces.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kPiece = 256 * 1024;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return -1;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

bool has_metadata(const std::filesystem::path& path) {
  struct stat info;
  return !has_nul(path) && ::stat(path.c_str(), &info) == 0;
}

bool is_plain_file(const std::filesystem::path& path) {
  struct stat info;
  return !has_nul(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

shell::ErrorOr<std::vector<std::uint8_t>> read_entire_file(const std::filesystem::path& path) {
  if (has_nul(path)) return shell::fail(kNulInPathText);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return shell::fail(os_error_text(errno));
  std::vector<std::uint8_t> bytes;
  struct stat info;
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);  // +1 sees the end in one read
  } else {
    bytes.resize(64 * 1024);
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return shell::fail(os_error_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

std::optional<ReplaceFailure> replace_file_contents(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes) {
  using Stage = ReplaceFailure::Stage;
  if (has_nul(target)) return ReplaceFailure{Stage::kCreate, kNulInPathText};
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporary_sibling(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return ReplaceFailure{Stage::kCreate, os_error_text(errno)};
  FileDescriptor file(fd);
  auto discard = [&](Stage stage, int code) {
    ::unlink(temporary.c_str());
    return ReplaceFailure{stage, code < 0 ? kWriteZeroText : os_error_text(code)};
  };
  if (int code = write_all(file.get(), bytes)) return discard(Stage::kWrite, code);
  if (int code = file.close()) return discard(Stage::kWrite, code);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return discard(Stage::kCreate, errno);
  return std::nullopt;
}

}  // namespace velmora
