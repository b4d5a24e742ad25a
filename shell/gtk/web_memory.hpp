// What the web process keeps over a long evening: WebKit's memory-pressure handling gives back
// caches, collected JavaScript and freed malloc memory once the process grows past a level the
// page never needs, and the cache model fits one page that stays open.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// The web process's limit in MiB; it releases from a quarter of it (conservative) and urgently
// from half of it (strict). The sign-in page needs about 120 MiB, the player about 230 MiB.
inline constexpr unsigned kWebProcessMemoryLimitMib = 1024;
inline constexpr double kWebProcessReleaseFrom = 0.25;
inline constexpr double kWebProcessReleaseUrgentlyFrom = 0.5;
inline constexpr double kWebProcessMemoryPollSeconds = 10;

// A new context for `data` (not taken) whose web processes keep to these levels.
WebKitWebContext* new_memory_bounded_web_context(WebKitWebsiteDataManager* data);

}  // namespace shell
