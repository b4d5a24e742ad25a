#include "shell/platform/malloc_arenas.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

TEST(MallocArenas, TheUsersOwnValueWins) {
  EXPECT_EQ(shell::platform::malloc_arena_limit(nullptr), shell::platform::kMallocArenas);
  EXPECT_EQ(shell::platform::malloc_arena_limit(""), shell::platform::kMallocArenas);
  EXPECT_EQ(shell::platform::malloc_arena_limit("8"), std::nullopt);
  EXPECT_EQ(shell::platform::malloc_arena_limit("1"), std::nullopt);
}

// What WebKit's processes inherit is what the environment holds after the call, so the call runs
// in a child process of its own: the test's environment stays as it was.
TEST(MallocArenasDeathTest, TheEnvironmentHoldsTheLimitUnlessTheUserChoseOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string limit = std::to_string(shell::platform::kMallocArenas);
  struct Case {
    const char* name;
    const char* before;  // null: unset
    std::string after;
  };
  const Case cases[] = {
      {"unset", nullptr, limit},
      {"empty", "", limit},
      {"the user's own", "8", "8"},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          if (c.before) {
            setenv("MALLOC_ARENA_MAX", c.before, 1);
          } else {
            unsetenv("MALLOC_ARENA_MAX");
          }
          shell::platform::limit_malloc_arenas();
          const char* after = std::getenv("MALLOC_ARENA_MAX");
          std::fprintf(stderr, "MALLOC_ARENA_MAX=[%s]\n", after ? after : "(unset)");
          std::fflush(stderr);
          std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr("MALLOC_ARENA_MAX=[" + c.after + "]\n"))
        << c.name;
  }
}

// The arenas glibc's allocator holds now, as malloc_info lists them.
int malloc_arena_count() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return -1;
  malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos;) {
    rest.remove_prefix(rest.find("<heap nr=") + 1);
    ++count;
  }
  std::free(text);
  return count;
}

// The limit's effect on this process itself: the environment variable reaches only the child
// processes, since glibc read its own before main(). Threads that allocate while all of them are
// alive would each get an arena of their own without the limit (up to eight per core).
TEST(MallocArenasDeathTest, ThisProcessMakesNoMoreArenasThanTheLimit) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's arenas";
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for glibc's arenas";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kThreads = 8;
  EXPECT_EXIT(
      {
        unsetenv("MALLOC_ARENA_MAX");
        shell::platform::limit_malloc_arenas();
        std::barrier all_allocated(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
          threads.emplace_back([&] {
            void* block = std::malloc(64);
            all_allocated.arrive_and_wait();
            std::free(block);
          });
        }
        for (auto& thread : threads) thread.join();
        std::fprintf(stderr, "arenas=[%d]\n", malloc_arena_count());
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0),
      testing::HasSubstr("arenas=[" + std::to_string(shell::platform::kMallocArenas) + "]\n"));
}

}  // namespace
