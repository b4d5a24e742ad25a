/*
 * Turns environment variables into per-user folders: each absolute variable wins, HOME is the
 * fallback, and the private runtime folder is the last resort. The profile folder sits beside the
 * data folder, and settled_profile_dir moves the earlier in-data location there once, with a
 * no-replace rename. The executable and its arguments are read from /proc/self.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/base/os_error.hpp"
#include "shell/platform/paths.hpp"

namespace shell::platform {

std::optional<std::filesystem::path> absolute_env_dir(const char* name) {
  const char* value = std::getenv(name);
  // Only a value starting with '/' counts; an unset, empty or relative one is ignored.
  if (!value || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

ErrorOr<std::filesystem::path> home_dir() {
  if (auto home = absolute_env_dir("HOME")) return *home;
  return fail("HOME names no absolute folder");
}

ErrorOr<std::filesystem::path> xdg_base_dir(const char* variable, std::string_view under_home) {
  if (auto dir = absolute_env_dir(variable)) return *dir;
  // With XDG_DATA_HOME unset and HOME=/home/a this gives /home/a/.local/share.
  if (auto home = absolute_env_dir("HOME")) return *home / under_home;
  return fail(std::string("neither ") + variable + " nor HOME names an absolute folder");
}

ErrorOr<std::filesystem::path> roaming_app_data_dir() {
  return xdg_base_dir("XDG_DATA_HOME", ".local/share");
}

ErrorOr<std::filesystem::path> private_runtime_dir(std::string_view identifier) {
  if (auto runtime = absolute_env_dir("XDG_RUNTIME_DIR")) return *runtime;
  // For identifier "app" and user 1000, with TMPDIR unset: /tmp/app-1000.
  std::filesystem::path dir = absolute_env_dir("TMPDIR").value_or("/tmp") /
                              (std::string(identifier) + "-" + std::to_string(::getuid()));
  // An existing entry is accepted here and judged by the checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(dir.string() + ": " + os_error_text(errno));
  }
  struct stat info {};
  // lstat, not stat, so a link at that name is seen as a link and fails the folder test.
  if (::lstat(dir.c_str(), &info) != 0) return fail(dir.string() + ": " + os_error_text(errno));
  // Any group or other permission bit set is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return fail(dir.string() + " is not a private folder of this user");
  }
  return dir;
}

ErrorOr<void> move_folder_once(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  // The rename needs the target's parent to exist.
  std::filesystem::create_directories(to.parent_path(), error);
  if (error) return fail(to.parent_path().string() + ": " + os_error_text(error.value()));
  // No-replace: a plain rename would put `from` over an empty `to` made meanwhile.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // ENOENT: `from` is missing; EEXIST: `to` is already there. Both leave things as they are.
  if (errno == ENOENT || errno == EEXIST) return {};
  return fail(from.string() + " -> " + to.string() + ": " + os_error_text(errno));
}

ErrorOr<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(os_error_text(error.value()));
  return path;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  // The kernel separates the arguments with NULs, each one ending in one.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    // A closing NUL ends the loop without an empty last argument: "a\0b\0" gives "a" and "b".
    start = end + 1;
  }
  return arguments;
}

namespace {

ErrorOr<std::filesystem::path> profile_base(std::string_view identifier) {
  auto base = roaming_app_data_dir();
  // Without a home the profile may not go to a folder others share: cookies are kept there.
  if (!base) base = private_runtime_dir(identifier);
  if (!base) return fail("no folder for the web view's data: " + base.error());
  return base;
}

}  // namespace

ErrorOr<std::filesystem::path> profile_dir(std::string_view identifier) {
  // With the data folder /home/a/.local/share and identifier "app":
  // /home/a/.local/share/app-webview.
  return TRY(profile_base(identifier)) / (std::string(identifier) + "-webview");
}

ErrorOr<std::filesystem::path> former_profile_dir(std::string_view identifier) {
  // The same base as profile_dir, so both move ends lie in one folder.
  return TRY(profile_base(identifier)) / identifier / "webview";
}

ErrorOr<std::filesystem::path> settled_profile_dir(std::string_view identifier) {
  auto profile = TRY(profile_dir(identifier));
  if (auto former = former_profile_dir(identifier)) {
    // A failed move is only reported; the new profile path is still returned.
    if (auto moved = move_folder_once(former.value(), profile); !moved) {
      std::fprintf(stderr,
                   "the earlier web view profile could not be moved, a new one is used: %s\n",
                   moved.error().c_str());
    }
  }
  return profile;
}

}  // namespace shell::platform
