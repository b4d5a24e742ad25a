// Replies to the page: answered once on the main loop and released there, whichever thread holds
// a route's last copy; nothing answered once the page has ended.
#include "shell/app/page_replies.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "shell/app/app.hpp"

namespace {

// A main loop of the test's own thread: jobs posted from other threads wait for `run`.
class MainQueue {
 public:
  void post(std::function<void()> job) {
    if (std::this_thread::get_id() == main_) {
      job();
      return;
    }
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::thread::id main() const { return main_; }

 private:
  std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
};

struct Record {
  std::optional<shell::CommandReply> answered;
  std::thread::id answered_on;
  std::optional<std::thread::id> released_on;
};

// Stands in for the web view's reply object: says where it was answered and released.
class RecordingAnswer final : public shell::PageAnswer {
 public:
  explicit RecordingAnswer(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  ~RecordingAnswer() override { record_->released_on = std::this_thread::get_id(); }
  void answer(shell::CommandReply result) override {
    record_->answered = std::move(result);
    record_->answered_on = std::this_thread::get_id();
  }

 private:
  std::shared_ptr<Record> record_;
};

class PageReplies : public testing::Test {
 protected:
  PageReplies() {
    app_.set_main_poster([this](std::function<void()> job) { main_.post(job); });
  }

  shell::ReplyRoute open() { return replies_.open(std::make_unique<RecordingAnswer>(record_)); }

  MainQueue main_;
  shell::App app_{shell::new_app_builder(), {}, {}};
  shell::PageReplies replies_{app_};
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

// A task that answers and then still runs a while (its invocation, holding the route, goes when
// it ends): the answer is given and released on the main thread all the same.
TEST_F(PageReplies, ATaskEndingAfterItsAnswerReleasesNothingOnItsThread) {
  std::promise<void> main_answered;
  std::thread worker([route = open(), answered = main_answered.get_future()]() mutable {
    route.deliver(shell::CommandReply::success(7));
    answered.wait();
  });
  while (!record_->answered) main_.run();
  main_answered.set_value();
  worker.join();
  main_.run();
  EXPECT_EQ(record_->answered->value, 7);
  EXPECT_EQ(record_->answered_on, main_.main());
  ASSERT_TRUE(record_->released_on);
  EXPECT_EQ(*record_->released_on, main_.main());
  EXPECT_EQ(replies_.waiting(), 0u);
}

TEST_F(PageReplies, ARouteDroppedWithoutAReplyIsReleasedOnTheMainThread) {
  std::thread([route = open()] {}).join();
  EXPECT_FALSE(record_->released_on) << "released before the main loop ran";
  main_.run();
  EXPECT_FALSE(record_->answered);
  ASSERT_TRUE(record_->released_on);
  EXPECT_EQ(*record_->released_on, main_.main());
  EXPECT_EQ(replies_.waiting(), 0u);
}

TEST_F(PageReplies, AReplyOnTheMainThreadAnswersAtOnceAndOnlyOnce) {
  auto route = open();
  EXPECT_TRUE(route.deliver(shell::CommandReply::failure("x")));
  ASSERT_TRUE(record_->answered);
  EXPECT_EQ(record_->answered->value, "x");
  EXPECT_TRUE(record_->released_on);
  EXPECT_FALSE(route.deliver(shell::CommandReply::success(1)));
  EXPECT_EQ(record_->answered->value, "x");
}

// The page ended while a task was under way: its answer is released with the page, on the main
// thread, and the task's late reply settles nothing.
TEST_F(PageReplies, RepliesAfterThePageEndedAnswerNothing) {
  auto route = open();
  replies_.drop_all();
  ASSERT_TRUE(record_->released_on);
  EXPECT_EQ(*record_->released_on, main_.main());
  auto later = std::make_shared<Record>();
  auto next_page = replies_.open(std::make_unique<RecordingAnswer>(later));
  std::thread([route = std::move(route)] {
    route.deliver(shell::CommandReply::success(1));
  }).join();
  main_.run();
  EXPECT_FALSE(record_->answered);
  EXPECT_FALSE(later->answered) << "an old page's reply reached the new page's promise";
  next_page.deliver(shell::CommandReply::success(2));
  ASSERT_TRUE(later->answered);
  EXPECT_EQ(later->answered->value, 2);
}

}  // namespace
