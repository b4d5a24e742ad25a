/*
 * Builds the error texts for panicked, cancelled and failed work, and launches command jobs on the
 * host's runtime. A spawned call lives in a shared PendingTask: run() delivers the task's reply,
 * and its destructor delivers a cancellation if no reply was spent. That covers a runtime that
 * drops the closure unrun and a call without a host. spawn_answering instead computes on a worker
 * and delivers on the main loop.
 */
#include "shell/app/tasks.hpp"

#include "shell/base/json.hpp"

namespace shell {

namespace {

// Answers the call once, whatever happens to the task: run, thrown out of, or dropped unrun.
class PendingTask {
 public:
  PendingTask(CommandInvocation invocation, std::string name, CommandTask task)
      : invocation_(std::move(invocation)), name_(std::move(name)), task_(std::move(task)) {}
  PendingTask(const PendingTask&) = delete;
  PendingTask& operator=(const PendingTask&) = delete;
  ~PendingTask() {
    // After run() has delivered, the route is spent and the destructor adds nothing; only a task
    // that never ran reaches this branch.
    if (!invocation_.reply.spent()) {
      invocation_.reply.deliver(CommandReply::failure(task_cancelled_text(name_)));
    }
  }

  void run() {
    invocation_.reply.deliver(run_task(name_, [this] { return task_(invocation_); }));
  }

 private:
  CommandInvocation invocation_;
  std::string name_;
  CommandTask task_;
};

}  // namespace

std::string task_panicked_text(std::string_view task_name, std::string_view message) {
  std::string text = "task ";
  text.append(task_name).append(" panicked");
  // Compact JSON; bytes that are not UTF-8 become U+FFFD instead of throwing.
  if (!message.empty()) {
    text.append(" with message ")
        .append(Json(message).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  return text;
}

std::string task_cancelled_text(std::string_view task_name) {
  return "task " + std::string(task_name) + " was cancelled";
}

std::string command_failed_text(std::string_view command, std::optional<std::string_view> message) {
  std::string text = "command " + std::string(command) + " failed unexpectedly";
  if (message) text.append(": ").append(*message);
  return text;
}

void spawn_command_task(CommandInvocation invocation, std::string task_name, CommandTask task) {
  PluginHost* host = invocation.webview.host;
  auto pending =
      std::make_shared<PendingTask>(std::move(invocation), std::move(task_name), std::move(task));
  // Without an application there is no runtime; the pending task answers as cancelled.
  if (!host) return;
  host->runtime().spawn([pending] { pending->run(); });
}

void spawn_answering(PluginHost& host, ReplyRoute reply, std::string task_name,
                     std::function<std::optional<CommandReply>()> job) {
  PluginHost* a = &host;
  host.runtime().spawn(
      [a, reply = std::move(reply), name = std::move(task_name), job = std::move(job)]() mutable {
        std::optional<CommandReply> answer = run_task(name, job);
        a->post_to_main([reply = std::move(reply), answer = std::move(answer)] {
          // An empty optional means the job gives no reply; the route is then just released here,
          // on the main loop, with the lambda.
          if (answer) reply.deliver(*answer);
        });
      });
}

}  // namespace shell
