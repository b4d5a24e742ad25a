// The ordered writer: a job that throws ends only itself, is told on standard error, and its file
// stops counting as pending; the program's way out waits for what is still queued.
#include "shell/base/ordered_writer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// The program ends with _Exit, so a write still queued then is lost unless the way out waits.
TEST(OrderedWriter, WaitingUntilLandedCoversEveryJobQueuedAndGivesUpAtTheLimit) {
  shell::OrderedWriter writer;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> landed{0};
  writer.post("/data/cookies.json", [released, &landed] {
    released.wait();
    ++landed;
  });
  writer.post("/data/cookies.json", [&landed] { ++landed; });

  // The first job holds the queue: the wait gives up, and says so.
  EXPECT_FALSE(writer.wait_until_landed(std::chrono::milliseconds(20)));
  EXPECT_EQ(landed, 0);

  release.set_value();
  EXPECT_TRUE(writer.wait_until_landed(std::chrono::seconds(30)));
  EXPECT_EQ(landed, 2);  // both, not only the one that was running
  EXPECT_FALSE(writer.pending("/data/cookies.json"));
  EXPECT_TRUE(writer.wait_until_landed(std::chrono::milliseconds(0)));  // nothing queued
}

}  // namespace
