// A page whose web process keeps dying is brought back a few times, then left closed.
#include "shell/page/restart_budget.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(RestartBudget, AThirdDeathWithinAMinuteStopsTheRestarts) {
  struct Case {
    const char* what;
    std::vector<std::chrono::seconds> deaths;  // since the first
    std::vector<bool> brought_back;
  };
  // The third case is refused at 59 s while the fourth is allowed at 60 s, so a death exactly a
  // minute after the first no longer counts that first one; after a refusal, a death 200 s in is
  // allowed again.
  const Case cases[] = {
      {"one death", {0s}, {true}},
      {"two quick deaths", {0s, 1s}, {true, true}},
      {"three within a minute", {0s, 10s, 59s}, {true, true, false}},
      {"the third a minute after the first", {0s, 30s, 60s}, {true, true, true}},
      {"spread out", {0s, 61s, 122s, 183s}, {true, true, true, true}},
      {"it goes on dying", {0s, 1s, 2s, 3s}, {true, true, false, false}},
      {"quiet again later", {0s, 1s, 2s, 200s}, {true, true, false, true}},
  };
  for (const auto& c : cases) {
    shell::RestartBudget budget(3, 1min);
    // A fixed point an hour past the clock's epoch, so no real time is read.
    auto start = shell::RestartBudget::Clock::time_point{} + 1h;
    std::vector<bool> brought_back;
    for (auto at : c.deaths) brought_back.push_back(budget.allow(start + at));
    EXPECT_EQ(brought_back, c.brought_back) << c.what;
  }
}

}  // namespace
