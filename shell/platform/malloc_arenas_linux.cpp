#include <malloc.h>

#include <cstdlib>
#include <string>

#include "shell/platform/malloc_arenas.hpp"

namespace shell::platform {

std::optional<int> malloc_arena_limit(const char* user_value) {
  if (user_value && *user_value) return std::nullopt;
  return kMallocArenas;
}

void limit_malloc_arenas() {
  auto limit = malloc_arena_limit(std::getenv("MALLOC_ARENA_MAX"));
  if (!limit) return;  // glibc has read the user's own value at the process's start
  // glibc read its tunables before main(): this process needs the call, its children the
  // variable, which they read at their own start. An empty one is replaced: left as it is, the
  // children would read no limit while this process has one.
  mallopt(M_ARENA_MAX, *limit);
  setenv("MALLOC_ARENA_MAX", std::to_string(*limit).c_str(), /*overwrite=*/1);
}

}  // namespace shell::platform
