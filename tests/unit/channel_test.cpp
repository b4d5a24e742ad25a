#include "shell/channel.hpp"

#include <gtest/gtest.h>

#include "shell/app.hpp"

namespace {

class RecordingPage final : public shell::PageSink {
 public:
  void deliver_to_callback(std::int64_t id, const shell::Json& message) override {
    seen.push_back({id, message});
  }
  std::vector<std::pair<std::int64_t, shell::Json>> seen;
};

TEST(Channel, ParsesOnlyWellFormedReferences) {
  shell::App app(shell::new_app_builder(), {}, {});
  EXPECT_EQ(shell::Channel::from_argument(app, "__CHANNEL__:42")->callback_id(), 42);
  for (const shell::Json& bad : {shell::Json("__CHANNEL__:"), shell::Json("__CHANNEL__:4x"),
                                 shell::Json("CHANNEL:4"), shell::Json(42), shell::Json()}) {
    EXPECT_FALSE(shell::Channel::from_argument(app, bad)) << bad.dump();
  }
}

TEST(Channel, MessagesCarryConsecutiveIndicesSharedByCopies) {
  shell::App app(shell::new_app_builder(), {}, {});
  RecordingPage page;
  app.attach_page(&page);
  auto channel = *shell::Channel::from_argument(app, "__CHANNEL__:7");
  auto copy = channel;
  channel.send("a");
  copy.send("b");
  channel.send({{"type", "Text"}});
  ASSERT_EQ(page.seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(page.seen[i].first, 7);
    EXPECT_EQ(page.seen[i].second["id"], i);
  }
  EXPECT_EQ(page.seen[1].second["message"], "b");
}

}  // namespace
