/*
 * Tests shell::Channel, a handle parsed from a "__CHANNEL__:<id>" argument that sends to the page
 * callback with that id through the app's attached PageSink. Copies of a channel share one message
 * counter. Once the page ends, that page's channels and event listeners no longer reach any page.
 */
#include "shell/app/channel.hpp"

#include <gtest/gtest.h>

#include "shell/app/app.hpp"

namespace {

// Keeps every callback id and message in arrival order.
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
  // Rejected: an empty or non-numeric id, the wrong prefix, a number, and null.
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
  // Each message arrives as {"id": n, "message": ...}. The channel and its copy share one counter,
  // so "a", "b" and the object get ids 0, 1 and 2.
  channel.send({{"type", "Text"}});
  ASSERT_EQ(page.seen.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(page.seen[i].first, 7);
    EXPECT_EQ(page.seen[i].second["id"], i);
  }
  EXPECT_EQ(page.seen[1].second["message"], "b");
}

}  // namespace

namespace {

// Callback ids are the page's own: once it has ended, what its channels still send (a socket's
// late messages, an update's progress) is dropped, not handed to the next page's callback of the
// same id.
TEST(Channel, AnEndedPagesChannelsReachNoLaterPage) {
  shell::App app(shell::new_app_builder(), {}, {});
  RecordingPage page;
  app.attach_page(&page);
  auto old_channel = *shell::Channel::from_argument(app, "__CHANNEL__:7");
  app.events().listen("deep-link://new-url", 7);
  app.end_page();
  auto new_channel = *shell::Channel::from_argument(app, "__CHANNEL__:7");
  // The old channel and the listener registered for callback 7 are both silenced by end_page. Only
  // the new channel's message arrives, with its own counter starting at 0.
  old_channel.send("late");
  app.emit_event("deep-link://new-url", "velm://x");
  new_channel.send("fresh");
  ASSERT_EQ(page.seen.size(), 1u);
  EXPECT_EQ(page.seen[0].second["message"], "fresh");
  EXPECT_EQ(page.seen[0].second["id"], 0);
}

}  // namespace
