#include "shell/base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "shell/base/os_error.hpp"

namespace shell {

std::string write_failure_text(const AtomicFailure& failure) {
  return failure.code < 0 ? "failed to write whole buffer" : os_error_text(failure.code);
}

namespace {

constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kTagDigits = 16;
constexpr std::size_t kNameKept = 96;

std::filesystem::path temporary_sibling(const std::filesystem::path& target) {
  std::random_device random;
  std::uint64_t tag = (std::uint64_t{random()} << 32) ^ random();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(tag));
  std::string base = target.filename().native().substr(0, kNameKept);
  auto folder = target.parent_path();
  return (folder.empty() ? std::filesystem::path(".") : folder) / ("." + base + suffix);
}

// Makes the rename itself durable. Some file systems cannot flush a folder (EINVAL); the new
// content is in place either way, so this never turns a done replacement into a failure.
void flush_folder(const std::filesystem::path& target) {
  auto folder = target.parent_path();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool is_replacement_temporary_name(std::string_view name) {
  // "." + at least one character of the target's name + "." + 16 hex digits + ".tmp"
  constexpr std::size_t kTail = 1 + kTagDigits + kSuffix.size();
  if (name.size() < 2 + kTail || name.front() != '.' || !name.ends_with(kSuffix)) return false;
  std::string_view tail = name.substr(name.size() - kTail);
  if (tail.front() != '.') return false;
  std::string_view tag = tail.substr(1, kTagDigits);
  return std::all_of(tag.begin(), tag.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<AtomicReplacement> AtomicReplacement::begin(const std::filesystem::path& target,
                                                          mode_t mode, AtomicFailure* failure) {
  std::filesystem::path temporary;
  int fd = -1;
  // O_EXCL with O_NOFOLLOW: a name someone else made, file or link, is never written through.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = temporary_sibling(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    if (failure) *failure = {AtomicFailure::Stage::kCreate, errno};
    return std::nullopt;
  }
  return AtomicReplacement(target, std::move(temporary), fd);
}

AtomicReplacement::AtomicReplacement(AtomicReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      written_(other.written_),
      sent_(other.sent_) {
  other.fd_ = -1;
  other.temporary_.clear();
}

AtomicReplacement::~AtomicReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::optional<AtomicFailure> AtomicReplacement::discard(AtomicFailure failure) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  return failure;
}

// Written in pieces: one write() of a whole multi-megabyte body measured many times slower than
// the same bytes in 256 KiB pieces.
std::optional<AtomicFailure> AtomicReplacement::write(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kPiece = 256 * 1024;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kPiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return discard({AtomicFailure::Stage::kWrite, errno});
    }
    if (n == 0) return discard({AtomicFailure::Stage::kWrite, -1});
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  start_writeback();
  return std::nullopt;
}

// A long body is sent to the disk while the rest still arrives, so the flush at commit() finds
// little left to write instead of the whole file (a hint only: its failures change nothing).
void AtomicReplacement::start_writeback() {
#ifdef __linux__
  constexpr std::uint64_t kStretch = 8 * 1024 * 1024;
  if (written_ - sent_ < kStretch) return;
  ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_),
                    SYNC_FILE_RANGE_WRITE);
  sent_ = written_;
#endif
}

std::optional<AtomicFailure> AtomicReplacement::commit() {
  using Stage = AtomicFailure::Stage;
  // Without the flush a power cut after the rename can leave the target empty.
  if (::fsync(fd_) != 0) return discard({Stage::kWrite, errno});
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return discard({Stage::kWrite, errno});  // late write errors surface here
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return discard({Stage::kCreate, errno});
  temporary_.clear();
  flush_folder(target_);
  return std::nullopt;
}

std::optional<AtomicFailure> replace_file_atomically(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes,
                                                     mode_t mode) {
  AtomicFailure failure{};
  auto replacement = AtomicReplacement::begin(target, mode, &failure);
  if (!replacement) return failure;
  if (auto failed = replacement->write(bytes)) return failed;
  return replacement->commit();
}

std::size_t remove_stale_replacement_temporaries(const std::filesystem::path& folder,
                                                 std::chrono::seconds age,
                                                 std::chrono::system_clock::time_point now) {
  namespace fs = std::filesystem;
  std::size_t removed = 0;
  std::error_code error;
  const auto cutoff = std::chrono::system_clock::to_time_t(now - age);
  for (fs::recursive_directory_iterator
           it(folder, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    if (!is_replacement_temporary_name(it->path().filename().native())) continue;
    struct stat info;
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_uid != ::geteuid() || info.st_mtime >= cutoff) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace shell
