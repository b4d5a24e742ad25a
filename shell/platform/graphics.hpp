// What the machine offers for drawing. One backend file per platform.
#pragma once

#include <filesystem>

namespace shell::platform {

// Whether a GPU can render for us: a render node under `device_folder` (/dev/dri). Without one
// every GL context is Mesa's software renderer, and composited drawing through it costs the web
// process far more memory and processor time than WebKit's own painting.
bool has_gpu_render_node(const std::filesystem::path& device_folder = "/dev/dri");

}  // namespace shell::platform
