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

}  // namespace
