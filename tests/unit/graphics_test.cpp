#include "shell/platform/graphics.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/unit/commands_test_support.hpp"

namespace {

TEST(Graphics, OnlyARenderNodeCountsAsAGpu) {
  struct Case {
    std::vector<const char*> devices;
    bool gpu;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0"}, false},  // a display controller alone renders nothing
      {{"card0", "renderD128"}, true},
      {{"renderD129"}, true},
  };
  for (const auto& c : cases) {
    velmora::testing::TempFolder folder;
    for (const char* device : c.devices) std::ofstream(folder.path() / device).put('\0');
    EXPECT_EQ(shell::platform::has_gpu_render_node(folder.path()), c.gpu) << c.devices.size();
  }
  EXPECT_FALSE(shell::platform::has_gpu_render_node("/nonexistent/dri"));
}

TEST(Graphics, TheDmabufRendererGoesOffOnlyWithoutAGpuAndUnlessTheUserChose) {
  struct Case {
    bool gpu;
    const char* user_value;
    bool off;
  };
  const Case cases[] = {
      {false, nullptr, true},
      {true, nullptr, false},  // a GPU shows the renderer's buffers without copies
      {false, "0", false},     // the user wants it on
      {false, "1", false},     // already off: nothing to set
      {false, "", false},      // WebKit reads an empty value as off; it stays the user's
      {true, "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::platform::dmabuf_renderer_off(c.gpu, c.user_value), c.off)
        << c.gpu << " " << (c.user_value ? c.user_value : "(unset)");
  }
}

}  // namespace
