// How many malloc arenas the program and the WebKit processes it starts may make. glibc gives
// each thread that allocates under contention an arena of its own, up to eight per core, and
// keeps what each arena once held: WebKit's media threads leave tens of MiB behind per arena
// over an evening of episodes, which no page clean-up can give back.
#pragma once

#include <optional>
#include <string_view>

namespace shell::platform {

inline constexpr int kMallocArenas = 2;

// The limit to set, given the environment's MALLOC_ARENA_MAX (null when unset): none when the
// user chose a value of their own. An empty value chooses nothing, so it gets the limit too.
std::optional<int> malloc_arena_limit(const char* user_value);

// Limits this process's arenas and puts the limit into the environment that WebKit's child
// processes inherit, in place of an empty value. Called first thing in main(), before any thread
// or child process starts.
void limit_malloc_arenas();

}  // namespace shell::platform
