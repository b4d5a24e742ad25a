// What the machine offers for drawing. One backend file per platform.
#pragma once

#include <filesystem>

namespace shell::platform {

// Whether a GPU can render for us: a render node under `device_folder` (/dev/dri). Without one
// every GL context is Mesa's software renderer, and composited drawing through it costs the web
// process far more memory and processor time than WebKit's own painting.
bool has_gpu_render_node(const std::filesystem::path& device_folder = "/dev/dri");

// WebKit's DMA-BUF renderer, its default, opens an EGL display in the UI process while the web
// context is made, to learn which buffers the window can show, before any web process can start.
// Without a GPU that display is Mesa's software renderer, LLVM and all: 150-200 ms in front of
// the web process on every start, for buffers the window never gets, since the page is painted
// without compositing there. With the renderer off WebKit shows that painting from shared memory,
// as it did before the renderer existed, and opens its display only once the web process is on
// its way.
inline constexpr const char* kDmabufRendererSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Whether to switch the renderer off, given whether there is a GPU and the environment's value
// of the switch (null when unset): only without a GPU, and never over the user's own value.
bool dmabuf_renderer_off(bool gpu, const char* user_value);

// Sets the switch where dmabuf_renderer_off says so. Called first thing in main(), before any
// thread starts (the environment is not thread-safe) and before WebKit reads it.
void settle_web_renderer();

}  // namespace shell::platform
