// The page's life: what ends with a page, and in which order, whichever way the page ends.
#include "shell/page/page_lifetime.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "shell/page/page_origin.hpp"

namespace {

using shell::PageLifetime;
using Ending = PageLifetime::Ending;

// Each hook records its name and the generation it ran in.
struct Recorder {
  std::vector<std::string> ran;
  void attach(PageLifetime& page) {
    // Attached out of order: the order is the lifetime's, not the attaching one's.
    for (auto [ending, name] : {std::pair{Ending::kPluginShares, "plugin shares"},
                                std::pair{Ending::kListeners, "listeners"},
                                std::pair{Ending::kByteResults, "byte results"},
                                std::pair{Ending::kReplies, "replies"}}) {
      page.on_end(ending, [this, &page, name = std::string(name)] {
        ran.push_back(name + " @" + std::to_string(page.generation()));
      });
    }
  }
};

const std::string kOurs = shell::own_page_uri("index.html");

TEST(PageLifetime, EndsAPageInOneOrderWhicheverWayItEnds) {
  // Replies and byte results go while the old generation holds, the listeners and the plugins'
  // shares in the new one.
  const std::vector<std::string> order = {"replies @0", "byte results @0", "listeners @1",
                                          "plugin shares @1"};
  struct Case {
    const char* name;
    void (*end)(PageLifetime&);
  };
  const Case cases[] = {
      {"a page of ours commits", [](PageLifetime& p) { p.committed(kOurs); }},
      {"the web process ends", [](PageLifetime& p) { p.process_ended(); }},
      {"asked to end", [](PageLifetime& p) { p.end(); }},
  };
  for (const auto& c : cases) {
    PageLifetime page;
    Recorder recorder;
    recorder.attach(page);
    c.end(page);
    EXPECT_EQ(recorder.ran, order) << c.name;
    EXPECT_EQ(page.generation(), 1u) << c.name;
  }
}

TEST(PageLifetime, AForeignCommitEndsNothingButTheTopFrameIsNoLongerOurs) {
  PageLifetime page;
  Recorder recorder;
  recorder.attach(page);
  page.committed(kOurs);
  ASSERT_TRUE(page.ours());
  recorder.ran.clear();

  page.committed("https://elsewhere.example/");
  EXPECT_FALSE(page.ours());
  EXPECT_TRUE(recorder.ran.empty());
  EXPECT_EQ(page.generation(), 1u);

  page.committed(kOurs);
  EXPECT_TRUE(page.ours());
  EXPECT_EQ(page.generation(), 2u);
}

TEST(PageLifetime, AnEndedProcessLeavesTheFrameEmptyAndAnEmptyPlaceIsSkipped) {
  PageLifetime page;
  std::vector<std::string> ran;
  page.on_end(Ending::kReplies, [&] { ran.push_back("replies"); });
  page.on_end(Ending::kListeners, [&] { ran.push_back("listeners"); });
  page.committed(kOurs);
  page.on_end(Ending::kReplies, nullptr);  // the backend is gone
  page.process_ended();
  EXPECT_FALSE(page.ours());
  EXPECT_EQ(ran, (std::vector<std::string>{"replies", "listeners", "listeners"}));
  EXPECT_EQ(page.generation(), 2u);
}

}  // namespace
