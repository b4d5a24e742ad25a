/*
 * Opens a path beneath a folder descriptor the caller already holds, never following a symbolic
 * link on the way. With kBest it first tries openat2 with RESOLVE_BENEATH and no links, and falls
 * back to a walk of one component at a time when the kernel lacks that call or a sandbox refuses
 * it. Both ways give a descriptor with O_CLOEXEC set, or -errno.
 */
#include "src/lib/commands/open_beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

namespace {

// Empty and "." components are dropped, so "a/./b/" walks "a" then "b"; every component but the
// last opens as an O_PATH folder.
int open_by_walk(int folder_fd, const std::filesystem::path& relative, int flags) {
  std::vector<std::string> parts;
  for (const auto& part : relative) {
    if (!part.empty() && part != ".") parts.push_back(part.native());
  }
  if (parts.empty()) {
    int fd = ::openat(folder_fd, ".", flags | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int dir = folder_fd;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    int next = ::openat(
        dir, parts[i].c_str(),
        last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Read at once, before fstatat and close below can change it.
    int code = errno;
    if (next < 0) {
      // A link where a folder was expected reads as "not a folder"; say what it is.
      struct stat info;
      if (code == ENOTDIR && ::fstatat(dir, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(info.st_mode)) {
        code = ELOOP;
      }
    }
    // Each folder opened on the way is closed once the next step is taken; the caller's folder_fd
    // never is.
    if (dir != folder_fd) ::close(dir);
    if (next < 0) return -code;
    dir = next;
  }
  return dir;
}

}  // namespace

int open_beneath(int folder_fd, const std::filesystem::path& relative, int flags, BeneathWay way) {
  if (way == BeneathWay::kBest) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // An empty path names the held folder itself.
    const char* name = relative.empty() ? "." : relative.c_str();
    long fd = ::syscall(SYS_openat2, folder_fd, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // Older kernels lack the call, and some sandboxes refuse it.
    if (errno != ENOSYS && errno != EPERM && errno != E2BIG) return -errno;
  }
  // Other openat2 errors, including ELOOP and EXDEV from the resolve flags, were already returned
  // above.
  return open_by_walk(folder_fd, relative, flags);
}

}  // namespace velmora
