// What the shell does about the web process that holds our page. A process that has not answered
// for a whole `hang_limit` is ended: not answering is either WebKit's own report (it looks when it
// hands the page a key, a load or a new size) or our question to the page, put every `ask_every`,
// still without a reply. After any end of the process (a crash, the out-of-memory killer, or our
// ending of a hung one) the page is brought back, unless ends keep coming: a hang counts against
// the same budget as a crash. Plain state, no GTK.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "shell/page/restart_budget.hpp"

namespace shell {

class PageWatch {
 public:
  using Clock = std::chrono::steady_clock;

  PageWatch(Clock::duration hang_limit, Clock::duration ask_every, RestartBudget budget)
      : hang_limit_(hang_limit), ask_every_(ask_every), budget_(budget) {}

  // WebKit's report on the process changed.
  void reported(bool responsive, Clock::time_point now) {
    if (responsive) {
      unresponsive_since_.reset();
    } else if (!unresponsive_since_) {
      unresponsive_since_ = now;  // later reports of the same spell do not restart it
    }
  }

  // A process starts: a clean record, and it is first asked a pause from now.
  void started(Clock::time_point now) {
    unresponsive_since_.reset();
    asked_at_.reset();
    answered_at_ = now;
    ++question_;  // an answer still on its way from an earlier process counts for nothing
  }

  // Whether to put the next question to the page: none is out, and the pause since the last
  // answer has run.
  bool ask_now(Clock::time_point now) const {
    return !asked_at_ && (!answered_at_ || now - *answered_at_ >= ask_every_);
  }
  // A question went out; its answer is told with the number given here.
  std::uint64_t asked(Clock::time_point now) {
    asked_at_ = now;
    return ++question_;
  }
  // An answer: only that of the question out now counts (one to a process already ended does not).
  void answered(std::uint64_t question, Clock::time_point now) {
    if (question != question_ || !asked_at_) return;
    asked_at_.reset();
    answered_at_ = now;
  }

  // Whether the process is to be ended now: it has not answered for the whole limit, and no
  // ending of ours is under way yet.
  bool hung(Clock::time_point now) const {
    auto over = [&](const std::optional<Clock::time_point>& since) {
      return since && now - *since >= hang_limit_;
    };
    return !ending_hung_ && (over(unresponsive_since_) || over(asked_at_));
  }

  // We are ending the process because it hung; its end is told by `ended` as any other.
  void ending_hung() { ending_hung_ = true; }

  struct End {
    bool reload;    // the page is loaded again in a new process
    bool was_hung;  // we ended it because it stopped answering
  };
  // The process ended, for whatever reason; the one that replaces it starts now.
  End ended(Clock::time_point now) {
    End end{budget_.allow(now), ending_hung_};
    ending_hung_ = false;
    started(now);
    return end;
  }

  Clock::duration hang_limit() const { return hang_limit_; }

 private:
  Clock::duration hang_limit_;
  Clock::duration ask_every_;
  RestartBudget budget_;
  std::optional<Clock::time_point> unresponsive_since_;
  std::optional<Clock::time_point> asked_at_;
  std::optional<Clock::time_point> answered_at_;
  std::uint64_t question_ = 0;
  bool ending_hung_ = false;
};

}  // namespace shell
