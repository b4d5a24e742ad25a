// The replies our page is still waiting for. Each answer object stays in a table on the main
// thread: a reply route carries only a ticket to it, so whichever thread holds a route's last copy,
// the answer (for the web view, WebKit and JSC objects) is used and released on the main thread.
// Ending the page drops every answer still waiting: their promises went with the page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "shell/ipc/invocation.hpp"

namespace shell {

class App;

// Settles one page promise (main thread only, as is its release).
class PageAnswer {
 public:
  virtual ~PageAnswer() = default;
  virtual void answer(CommandReply result) = 0;
};

class PageReplies {
 public:
  explicit PageReplies(const App& app);
  PageReplies(const PageReplies&) = delete;
  PageReplies& operator=(const PageReplies&) = delete;

  // Main thread. The route may travel to any thread; its reply reaches `answer` on the main loop.
  // A route whose last copy goes without a reply releases `answer` there too.
  ReplyRoute open(std::unique_ptr<PageAnswer> answer);
  // Main thread: the page has ended; routes still out answer nothing.
  void drop_all();
  std::size_t waiting() const { return table_->waiting.size(); }

 private:
  struct Table {
    std::map<std::uint64_t, std::unique_ptr<PageAnswer>> waiting;
    std::uint64_t next = 0;
  };
  // Main thread: the answer waiting under `id`, out of the table; none once the page has ended.
  static std::unique_ptr<PageAnswer> take(const std::weak_ptr<Table>& table, std::uint64_t id);

  const App& app_;
  std::shared_ptr<Table> table_;  // main thread only; routes hold weak references
};

}  // namespace shell
