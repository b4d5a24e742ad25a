#include "shell/platform/malloc_arenas.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

TEST(MallocArenas, TheUsersOwnValueWins) {
  EXPECT_EQ(shell::platform::malloc_arena_limit(nullptr), shell::platform::kMallocArenas);
  EXPECT_EQ(shell::platform::malloc_arena_limit(""), shell::platform::kMallocArenas);
  EXPECT_EQ(shell::platform::malloc_arena_limit("8"), std::nullopt);
  EXPECT_EQ(shell::platform::malloc_arena_limit("1"), std::nullopt);
}

}  // namespace
