#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// Runs the default main context until `done` holds or `ms` have passed; true when it held. A test
// that only lets what is under way finish passes a `done` that never holds.
inline bool spin_main_loop(const std::function<bool()>& done, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return true;
}

}  // namespace test_support
