// The page's web process is ended once it has not answered for a whole limit, by WebKit's report
// or by our own question, counted from when its page is up and never while the page waits for its
// user; any end of it, ours of a hung one included, brings the page back only within the restart
// budget.
#include "shell/page/page_watch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using shell::PageWatch;

constexpr auto kStart = PageWatch::Clock::time_point{} + 1h;

// As the shell uses it: ended at 10 s without an answer, asked 3 s after each answer.
PageWatch shell_watch() {
  PageWatch watch(10s, 3s, shell::RestartBudget{3, 1min});
  watch.started();
  watch.page_up(kStart);
  return watch;
}

TEST(PageWatch, EndsAProcessOnlyAfterAWholeLimitWithoutAnAnswer) {
  // What happens, in order: WebKit's report ('r' responsive, 'u' unresponsive), our question
  // ('q') and its answer ('a'), each at its time; then whether the process counts as hung.
  struct Step {
    std::chrono::milliseconds at;
    char what;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::chrono::milliseconds asked_at;
    bool hung;
  };
  const Case cases[] = {
      {"nothing known", {}, 60s, false},
      {"WebKit: silent, just short of the limit", {{0s, 'u'}}, 9999ms, false},
      {"WebKit: silent for the limit", {{0s, 'u'}}, 10s, true},
      {"WebKit: a repeated report does not restart the wait", {{0s, 'u'}, {8s, 'u'}}, 10s, true},
      {"WebKit: an answer in between starts a new spell",
       {{0s, 'u'}, {5s, 'r'}, {6s, 'u'}},
       15s,
       false},
      {"WebKit: the new spell runs out too", {{0s, 'u'}, {5s, 'r'}, {6s, 'u'}}, 16s, true},
      {"a question unanswered, just short of the limit", {{3s, 'q'}}, 12999ms, false},
      {"a question unanswered for the limit", {{3s, 'q'}}, 13s, true},
      {"a question answered late, but answered", {{3s, 'q'}, {12s, 'a'}}, 30s, false},
      {"answered questions, WebKit silent", {{0s, 'u'}, {3s, 'q'}, {4s, 'a'}}, 10s, true},
      {"WebKit answering, our question not", {{3s, 'q'}, {4s, 'u'}, {5s, 'r'}}, 13s, true},
  };
  for (const auto& c : cases) {
    auto watch = shell_watch();
    std::uint64_t question = 0;
    for (const auto& s : c.steps) {
      auto at = kStart + s.at;
      if (s.what == 'q') question = watch.asked(at);
      if (s.what == 'a') watch.answered(question, at);
      if (s.what == 'u' || s.what == 'r') watch.reported(s.what == 'r', at);
    }
    EXPECT_EQ(watch.hung(kStart + c.asked_at), c.hung) << c.what;
  }
}

TEST(PageWatch, AsksOneQuestionAtATimeAPauseAfterEachAnswer) {
  auto watch = shell_watch();
  EXPECT_FALSE(watch.ask_now(kStart + 2999ms));  // the new process gets its pause first
  ASSERT_TRUE(watch.ask_now(kStart + 3s));
  auto first = watch.asked(kStart + 3s);
  EXPECT_FALSE(watch.ask_now(kStart + 8s));  // still out: no second question behind it
  watch.answered(first, kStart + 8s);
  EXPECT_FALSE(watch.ask_now(kStart + 10s));
  EXPECT_TRUE(watch.ask_now(kStart + 11s));
}

TEST(PageWatch, AnAnswerFromAnEndedProcessDoesNotCount) {
  auto watch = shell_watch();
  auto old = watch.asked(kStart + 3s);
  watch.ended(kStart + 5s);  // crashed with the question out
  watch.page_up(kStart + 5s);
  auto fresh = watch.asked(kStart + 8s);
  watch.answered(old, kStart + 9s);  // the old process's reply, arriving late
  EXPECT_TRUE(watch.hung(kStart + 18s));
  watch.answered(fresh, kStart + 18s);
  EXPECT_FALSE(watch.hung(kStart + 18s));
}

TEST(PageWatch, AHungProcessCountsAgainstTheSameBudgetAsACrash) {
  auto watch = shell_watch();
  // A crash, then a hang 20 s later: both brought back; the end says which one we ended.
  auto crash = watch.ended(kStart + 1s);
  EXPECT_TRUE(crash.reload);
  EXPECT_FALSE(crash.was_hung);
  watch.page_up(kStart + 2s);
  watch.reported(false, kStart + 10s);
  ASSERT_TRUE(watch.hung(kStart + 20s));
  watch.ending_hung(kStart + 20s);
  EXPECT_FALSE(watch.hung(kStart + 21s));  // one ending at a time
  auto hang = watch.ended(kStart + 22s);
  EXPECT_TRUE(hang.reload);
  EXPECT_TRUE(hang.was_hung);
  // It was WebKit's report that ended it: no question of ours was out.
  EXPECT_EQ(hang.silence.unresponsive, 10s);
  EXPECT_EQ(hang.silence.unanswered, std::nullopt);
  // The new process starts with a clean record.
  watch.page_up(kStart + 23s);
  EXPECT_FALSE(watch.hung(kStart + 40s));
  // A third end within the minute: the page stays closed, after a hang as after a crash.
  watch.reported(false, kStart + 30s);
  ASSERT_TRUE(watch.hung(kStart + 40s));
  watch.ending_hung(kStart + 40s);
  auto third = watch.ended(kStart + 40s);
  EXPECT_FALSE(third.reload);
  EXPECT_TRUE(third.was_hung);
  // And the next end is told as what it is, with no silence of the hung one.
  auto crash_after = watch.ended(kStart + 41s);
  EXPECT_FALSE(crash_after.was_hung);
  EXPECT_EQ(crash_after.silence.unresponsive, std::nullopt);
}

TEST(PageWatch, ANewProcessAfterAHangIsAskedAfreshFromWhenItsPageIsUp) {
  auto watch = shell_watch();
  watch.asked(kStart + 3s);  // never answered
  ASSERT_TRUE(watch.hung(kStart + 13s));
  watch.ending_hung(kStart + 13s);
  auto end = watch.ended(kStart + 13s);
  ASSERT_TRUE(end.reload);
  EXPECT_EQ(end.silence.unanswered, 10s);
  EXPECT_EQ(end.silence.unresponsive, std::nullopt);
  // The new process's page is up a second later: the old question is not its question.
  watch.page_up(kStart + 14s);
  EXPECT_FALSE(watch.hung(kStart + 15s));
  EXPECT_FALSE(watch.ask_now(kStart + 16999ms));
  ASSERT_TRUE(watch.ask_now(kStart + 17s));
  watch.answered(watch.asked(kStart + 17s), kStart + 17500ms);
  EXPECT_FALSE(watch.hung(kStart + 40s));
}

TEST(PageWatch, AProcessStillStartingIsNeitherAskedNorEnded) {
  auto watch = shell_watch();
  watch.ended(kStart + 1s);  // a crash; the new process is slow to start
  watch.reported(false, kStart + 2s);
  for (auto at : {3s, 11s, 12s, 30s, 59s}) {
    EXPECT_FALSE(watch.ask_now(kStart + at)) << at.count();
    EXPECT_FALSE(watch.hung(kStart + at)) << at.count();
  }
  // Its page is up a minute after the crash: WebKit's silence counts from then.
  watch.page_up(kStart + 60s);
  EXPECT_FALSE(watch.hung(kStart + 69999ms));
  EXPECT_TRUE(watch.hung(kStart + 70s));
  EXPECT_TRUE(watch.ask_now(kStart + 63s));
}

TEST(PageWatch, APageWaitingForItsUserIsNotHungAndIsCountedAfreshOnceAnswered) {
  auto watch = shell_watch();
  auto question = watch.asked(kStart + 3s);
  watch.waiting_for_user(true, kStart + 4s);  // an alert: the question waits behind it
  watch.reported(false, kStart + 5s);
  for (std::chrono::seconds at : {13s, 14s, 15s, 600s}) {
    EXPECT_FALSE(watch.hung(kStart + at)) << at.count();
    EXPECT_FALSE(watch.ask_now(kStart + at)) << at.count();
  }
  // Two at once (the leave-page question over a print dialog): both must be answered.
  watch.waiting_for_user(true, kStart + 10min);
  watch.waiting_for_user(false, kStart + 11min);
  EXPECT_FALSE(watch.hung(kStart + 12min));
  watch.waiting_for_user(false, kStart + 12min);
  // Answered: the question and WebKit's silence count from the answer on.
  EXPECT_FALSE(watch.hung(kStart + 12min + 9999ms));
  EXPECT_TRUE(watch.hung(kStart + 12min + 10s));
  watch.reported(true, kStart + 12min + 1s);
  watch.answered(question, kStart + 12min + 1s);
  EXPECT_FALSE(watch.hung(kStart + 13min));
  // A wait ends with its process: the next one is counted, whether the user answers or not.
  watch.waiting_for_user(true, kStart + 14min);
  watch.ended(kStart + 14min);
  watch.page_up(kStart + 14min + 2s);
  watch.asked(kStart + 14min + 5s);
  EXPECT_TRUE(watch.hung(kStart + 14min + 15s));
}

}  // namespace
