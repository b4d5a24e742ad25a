#include <system_error>

#include "shell/platform/graphics.hpp"

namespace shell::platform {

bool has_gpu_render_node(const std::filesystem::path& device_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(device_folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().native().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace shell::platform
