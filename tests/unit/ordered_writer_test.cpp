// The ordered writer: a job that throws ends only itself, is told on standard error, and its file
// stops counting as pending.
#include "shell/base/ordered_writer.hpp"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>

namespace {

TEST(OrderedWriter, AJobThatThrowsIsToldAndItsFileStopsBeingPending) {
  testing::internal::CaptureStderr();
  {
    shell::OrderedWriter writer;
    writer.post("/data/a.json", [] { throw std::runtime_error("the disk is full"); });
    std::promise<void> next_ran;
    writer.post("/data/b.json", [&] { next_ran.set_value(); });
    next_ran.get_future().wait();
    EXPECT_FALSE(writer.pending("/data/a.json"));
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("velmora-writer: a job failed: the disk is full"), std::string::npos) << told;
}

}  // namespace
