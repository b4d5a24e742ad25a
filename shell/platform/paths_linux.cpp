#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/os_error.hpp"
#include "shell/platform/paths.hpp"

namespace shell::platform {

namespace {
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}
}  // namespace

ErrorOr<std::filesystem::path> roaming_app_data_dir() {
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = non_empty_env("HOME"); home && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return fail("neither XDG_DATA_HOME nor HOME names an absolute folder");
}

std::filesystem::path runtime_dir() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    if (const char* dir = non_empty_env(name); dir && dir[0] == '/') return dir;
  }
  return "/tmp";
}

ErrorOr<std::filesystem::path> executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(os_error_text(error.value()));
  return path;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

}  // namespace shell::platform
