// What the shell does about the web process that holds our page. A process that has not answered
// for a whole `hang_limit` is ended: not answering is either WebKit's own report (it looks when it
// hands the page a key, a load or a new size) or our question to the page, put every `ask_every`,
// still without a reply. A process is counted only from when its page is up: one still starting,
// however slowly on a busy machine, is never ended for it. Nor is one whose page waits for its
// user (a dialog of the page is open): its main thread is held on purpose, and the count starts
// afresh once the user has answered. After any end of the process (a crash, the out-of-memory
// killer, or our ending of a hung one) the page is brought back, unless ends keep coming: a hang
// counts against the same budget as a crash. Plain state, no GTK.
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

  // A process starts: a clean record, and nothing counts until its page is up.
  void started() {
    up_ = false;
    waits_ = 0;
    unresponsive_since_.reset();
    asked_at_.reset();
    answered_at_.reset();
    ++question_;  // an answer still on its way from an earlier process counts for nothing
  }
  // The process's page is up (its load committed): from now its silence counts, and it is first
  // asked a pause from now. A later commit in the same process changes nothing.
  void page_up(Clock::time_point now) {
    if (up_) return;
    up_ = true;
    restart_count(now);
  }

  // The page waits for its user, or the user has answered; waits may overlap.
  void waiting_for_user(bool waiting, Clock::time_point now) {
    if (waiting) {
      ++waits_;
    } else if (waits_ > 0 && --waits_ == 0) {
      restart_count(now);
    }
  }

  // Whether to put the next question to the page: its page is up and not waiting for the user,
  // none is out, and the pause since the last answer has run.
  bool ask_now(Clock::time_point now) const {
    return counting() && !asked_at_ && answered_at_ && now - *answered_at_ >= ask_every_;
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
    return counting() && !ending_hung_ && (over(unresponsive_since_) || over(asked_at_));
  }

  // How long each sign has counted the process silent so far: our question still out, WebKit's
  // report of it not responding. What the end of a hung process is told with, so that whoever
  // reads it knows which of the two ended it.
  struct Silence {
    std::optional<Clock::duration> unanswered;
    std::optional<Clock::duration> unresponsive;
  };

  // We are ending the process because it hung; its end is told by `ended` as any other.
  void ending_hung(Clock::time_point now) {
    ending_hung_ = true;
    auto since = [&](const std::optional<Clock::time_point>& from) {
      return from ? std::optional<Clock::duration>(now - *from) : std::nullopt;
    };
    hung_silence_ = {since(asked_at_), since(unresponsive_since_)};
  }

  struct End {
    bool reload;      // the page is loaded again in a new process
    bool was_hung;    // we ended it because it stopped answering
    Silence silence;  // when it was hung: what was silent, and for how long
  };
  // The process ended, for whatever reason; the one that replaces it starts now.
  End ended(Clock::time_point now) {
    End end{budget_.allow(now), ending_hung_, ending_hung_ ? hung_silence_ : Silence{}};
    ending_hung_ = false;
    started();
    return end;
  }

  Clock::duration hang_limit() const { return hang_limit_; }

 private:
  bool counting() const { return up_ && waits_ == 0; }
  // What was silent so far is silent only from now: a question still out keeps waiting for its
  // answer, and WebKit's spell of silence goes on being one.
  void restart_count(Clock::time_point now) {
    if (unresponsive_since_) unresponsive_since_ = now;
    if (asked_at_) asked_at_ = now;
    answered_at_ = now;
  }

  Clock::duration hang_limit_;
  Clock::duration ask_every_;
  RestartBudget budget_;
  bool up_ = false;
  int waits_ = 0;
  std::optional<Clock::time_point> unresponsive_since_;
  std::optional<Clock::time_point> asked_at_;
  std::optional<Clock::time_point> answered_at_;
  std::uint64_t question_ = 0;
  bool ending_hung_ = false;
  Silence hung_silence_;
};

}  // namespace shell
