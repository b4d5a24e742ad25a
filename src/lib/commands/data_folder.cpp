/*
 * Resolves the per-user data folder under the roaming application-data folder and creates folder
 * trees, returning errors as text.
 */
#include "src/lib/commands/data_folder.hpp"

#include <string>
#include <system_error>

#include "shell/platform/paths.hpp"
#include "src/lib/commands/os_error.hpp"

namespace velmora {

shell::ErrorOr<std::filesystem::path> resolve_data_folder(std::string_view identifier) {
  auto base = shell::platform::roaming_app_data_dir();
  // The base lookup's own error is replaced by the fixed text "unknown path".
  if (!base) return shell::fail("unknown path");
  return base.value() / std::string(identifier);
}

shell::ErrorOr<void> create_folder_tree(const std::filesystem::path& folder) {
  // The system calls take C strings, which end at the first NUL, so a path containing a NUL byte
  // is refused before any call is made.
  if (folder.native().find('\0') != std::string::npos) return shell::fail(kNulInPathText);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return shell::fail(os_error_text(error.value()));
  return {};
}

}  // namespace velmora
