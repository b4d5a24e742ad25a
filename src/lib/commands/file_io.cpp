/*
 * Wraps POSIX stat, open and read and shell's atomic replacement, turning failures into error
 * texts. Each function that takes a path first refuses a path containing a NUL byte, because the
 * system calls would stop at it. read_entire_file opens the file and hands the descriptor to
 * read_open_file, and FileDescriptor closes it when read_entire_file returns.
 */
#include "src/lib/commands/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/base/atomic_file.hpp"
#include "src/lib/commands/os_error.hpp"

namespace velmora {

namespace {

bool has_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

}  // namespace

bool has_metadata(const std::filesystem::path& path) {
  struct stat info;
  // stat follows symbolic links, so a link whose target is missing gives false.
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
  return read_open_file(file.get());
}

shell::ErrorOr<std::vector<std::uint8_t>> read_open_file(int fd) {
  std::vector<std::uint8_t> bytes;
  struct stat info;
  // A regular file gets its size plus one byte, so the first read takes it all and the second read
  // returns 0 without growing the buffer. A 1000-byte file gets a 1001-byte buffer. Pipes and
  // files that report size 0 start at 64 KiB.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);  // +1 sees the end in one read
  } else {
    bytes.resize(64 * 1024);
  }
  std::size_t filled = 0;
  for (;;) {
    // Doubling when the buffer is full also copes with a file that grew after fstat.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return shell::fail(os_error_text(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Trims the buffer to the bytes actually read.
  bytes.resize(filled);
  return bytes;
}

std::optional<ReplaceFailure> replace_file_contents(const std::filesystem::path& target,
                                                    std::span<const std::uint8_t> bytes) {
  using Stage = ReplaceFailure::Stage;
  // A NUL in the path is reported as a kCreate failure with a fixed text.
  if (has_nul(target)) return ReplaceFailure{Stage::kCreate, kNulInPathText};
  auto failure = shell::replace_file_atomically(target, bytes);
  if (!failure) return std::nullopt;
  // Any stage other than kCreate is reported as kWrite.
  return ReplaceFailure{
      failure->stage == shell::AtomicFailure::Stage::kCreate ? Stage::kCreate : Stage::kWrite,
      shell::write_failure_text(*failure)};
}

}  // namespace velmora
