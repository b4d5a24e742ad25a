// What the web process keeps over a long evening: WebKit's memory-pressure handling gives back
// caches, collected JavaScript and freed malloc memory once the process grows past a level the
// page never needs, and the cache model fits one page that stays open.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// The web process's limit in MiB. It gives back caches, collected code and free malloc memory
// from 15 % of it (about 300 MiB: the player needs about 220, the sign-in page 120) and acts
// urgently only from half of it, far above what a 2160p playback needs, so that no episode
// plays under urgent pressure.
inline constexpr unsigned kWebProcessMemoryLimitMib = 2048;
inline constexpr double kWebProcessReleaseFrom = 0.15;
inline constexpr double kWebProcessReleaseUrgentlyFrom = 0.5;
inline constexpr double kWebProcessMemoryPollSeconds = 10;

// A new context for `data` (not taken) whose web processes keep to these levels.
WebKitWebContext* new_memory_bounded_web_context(WebKitWebsiteDataManager* data);

}  // namespace shell
