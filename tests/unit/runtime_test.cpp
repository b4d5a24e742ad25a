// The runtime's pools outlive the jobs they run.
#include "shell/base/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>

namespace shell {
namespace {

// A job that throws, of any kind, neither ends the process nor the thread that ran it: the pool's
// later jobs still run, on that same single thread.
TEST(ThreadPool, AJobThatThrowsEndsOnlyItself) {
  ThreadPool pool(1, 1, "test-pool");
  pool.post([] { throw std::bad_alloc(); });
  pool.post([] { throw std::runtime_error("broken"); });
  pool.post([] { throw 7; });
  std::promise<void> ran;
  pool.post([&ran] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace shell
