// How often a dead web process is replaced: a page that keeps dying is not brought back in a loop.
// Plain state, no GTK.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace shell {

class RestartBudget {
 public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t deaths, Clock::duration within) : deaths_(deaths), within_(within) {}

  // One more death at `now`: whether the page is brought back, false once `deaths` of them fell
  // within the span.
  bool allow(Clock::time_point now) {
    seen_.push_back(now);
    while (now - seen_.front() >= within_) seen_.pop_front();
    return seen_.size() < deaths_;
  }

 private:
  std::size_t deaths_;
  Clock::duration within_;
  std::deque<Clock::time_point> seen_;
};

}  // namespace shell
