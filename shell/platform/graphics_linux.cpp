/*
 * Finds whether a GPU render node exists and, only when none does and the user left the switch
 * unset, sets WebKit's switch that turns its DMA-BUF renderer off.
 */
#include <cstdlib>
#include <system_error>

#include "shell/platform/graphics.hpp"

namespace shell::platform {

bool has_gpu_render_node(const std::filesystem::path& device_folder) {
  std::error_code error;
  // The error-code overloads never throw: a missing or unreadable folder ends the loop and gives
  // false.
  for (std::filesystem::directory_iterator it(device_folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().filename().native().starts_with("renderD")) return true;
  }
  return false;
}

bool dmabuf_renderer_off(bool gpu, const char* user_value) { return !gpu && !user_value; }

void settle_web_renderer() {
  if (dmabuf_renderer_off(has_gpu_render_node(), std::getenv(kDmabufRendererSwitch))) {
    // Not overwriting keeps a value set between the check and here.
    setenv(kDmabufRendererSwitch, "1", /*overwrite=*/0);
  }
}

}  // namespace shell::platform
