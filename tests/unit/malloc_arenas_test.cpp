#include "shell/platform/malloc_arenas.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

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

}  // namespace
