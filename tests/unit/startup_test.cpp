/*
 * Tests process startup: a context-building hook that throws must end the process with code 101
 * after printing the exception's message followed by a fixed line. It also tests that
 * start_language_runtime maps a normal return to 0 and an escaped exception to 101, and that
 * spawn_thread names its thread, gives it the requested stack and passes a thrown exception on to
 * join_thread.
 */
#include "src/lib/startup.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/base/thread.hpp"

namespace {

TEST(StartupDeathTest, AFailingContextStopsWithTheFixedLineAndCode101) {
  // The threadsafe style runs the death test by executing the test binary again instead of forking
  // the current process, which may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  velmora::StartupHooks hooks;
  hooks.build_context = []() -> shell::CompiledContext {
    throw std::runtime_error("asset table is corrupt");
  };
  // The exception's own text comes first, followed by the fixed line, both on stderr.
  EXPECT_EXIT(velmora::run_application(hooks), testing::ExitedWithCode(101),
              "asset table is corrupt\nthe generated context failed during its creation\n");
}

TEST(Startup, TheRuntimeStartTurnsAnEscapedFailureInto101) {
  EXPECT_EQ(velmora::start_language_runtime([] {}), 0);
  EXPECT_EQ(velmora::start_language_runtime([] { throw std::runtime_error("boom"); }), 101);
}

TEST(Startup, TheContextThreadRunsWithItsNameAndAnEightMebibyteStack) {
  auto handle = shell::spawn_thread<std::pair<std::string, std::size_t>>(
      velmora::kContextThreadName, velmora::kContextThreadStack, [] {
        // Linux thread names hold at most 15 characters plus the terminator, hence the 16-byte
        // buffer and the substr(0, 15) below.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        std::size_t stack = 0;
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        return std::make_pair(std::string(name), stack);
      });
  ASSERT_TRUE(handle);
  auto [name, stack] = shell::join_thread(handle.release_value());
  EXPECT_EQ(name, std::string(velmora::kContextThreadName).substr(0, 15));
  // At least rather than equal, because the thread library may round the requested stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(Startup, AFailureInsideAThreadReachesTheJoiner) {
  auto handle = shell::spawn_thread<int>("failing", 1 << 20,
                                         []() -> int { throw std::runtime_error("inside"); });
  ASSERT_TRUE(handle);
  // join_thread rethrows the exception that ended the thread function, with its type preserved.
  EXPECT_THROW(shell::join_thread(handle.release_value()), std::runtime_error);
}

}  // namespace
