/*
 * Keeps page answers in a main-thread table keyed by id. Each route reaches its answer only
 * through a ticket that holds the id and a weak table reference, and every take and release is
 * posted to the main loop.
 */
#include "shell/app/page_replies.hpp"

#include <atomic>

#include "shell/app/app.hpp"

namespace shell {

PageReplies::PageReplies(const App& app) : app_(app), table_(std::make_shared<Table>()) {}

ReplyRoute PageReplies::open(std::unique_ptr<PageAnswer> answer) {
  // The counter only grows and drop_all never resets it, so a stale ticket never finds a later
  // answer under its id.
  std::uint64_t id = table_->next++;
  table_->waiting.emplace(id, std::move(answer));

  // Dies with the route's last copy, on whatever thread that is; an answer never replied to is
  // then released on the main loop.
  struct Ticket {
    const App* app;
    std::weak_ptr<Table> table;
    std::uint64_t id;
    std::atomic<bool> replied{false};
    Ticket(const App* a, std::weak_ptr<Table> t, std::uint64_t i)
        : app(a), table(std::move(t)), id(i) {}
    ~Ticket() {
      if (replied) return;
      app->post_to_main([table = table, id = id] { take(table, id); });
    }
  };
  auto ticket = std::make_shared<Ticket>(&app_, table_, id);
  return ReplyRoute([ticket](CommandReply result) {
    // The ticket is marked before posting so that its destructor, on whatever thread drops the
    // last route copy, does not post a second take for the same id.
    ticket->replied = true;
    auto shared = std::make_shared<CommandReply>(std::move(result));
    ticket->app->post_to_main([table = ticket->table, id = ticket->id, shared] {
      if (auto answer = take(table, id)) answer->answer(std::move(*shared));
    });
  });
}

std::unique_ptr<PageAnswer> PageReplies::take(const std::weak_ptr<Table>& table, std::uint64_t id) {
  auto held = table.lock();
  if (!held) return nullptr;
  auto it = held->waiting.find(id);
  if (it == held->waiting.end()) return nullptr;
  auto answer = std::move(it->second);
  held->waiting.erase(it);
  return answer;
}

// Only the map is cleared: routes still out then find nothing in take, and the released answers go
// here on the main thread.
void PageReplies::drop_all() { table_->waiting.clear(); }

}  // namespace shell
