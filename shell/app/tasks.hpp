// Running a job for the page and answering it whatever happens: its result, or, when it throws or
// is dropped unrun, an error text naming it. Every way a call's job is run goes through here.
#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/base/result.hpp"
#include "shell/base/runtime.hpp"
#include "shell/ipc/invocation.hpp"
#include "shell/ipc/plugin_host.hpp"

namespace shell {

// "task NAME panicked", followed by " with message \"MESSAGE\"" when there is one.
std::string task_panicked_text(std::string_view task_name, std::string_view message);
// "task NAME was cancelled": the runtime let the task go unrun.
std::string task_cancelled_text(std::string_view task_name);
// "command NAME failed unexpectedly", followed by ": MESSAGE" when the throw gave one.
std::string command_failed_text(std::string_view command, std::optional<std::string_view> message);

// What `job` returns, or, when it throws, what `on_throw` makes of the exception's message
// (nothing for a throw of something other than an exception).
template <typename Job, typename OnThrow>
auto answer_throw(Job&& job, OnThrow&& on_throw) -> decltype(job()) {
  try {
    return job();
  } catch (const std::exception& error) {
    return on_throw(std::optional<std::string_view>(error.what()));
  } catch (...) {
    return on_throw(std::optional<std::string_view>());
  }
}

// The reply of a task's body, or the task_panicked_text reply when it throws.
template <typename Job>
auto run_task(std::string_view task_name, Job&& job) -> decltype(job()) {
  using Reply = decltype(job());
  return answer_throw(std::forward<Job>(job), [task_name](std::optional<std::string_view> message) {
    return Reply(CommandReply::failure(task_panicked_text(task_name, message.value_or(""))));
  });
}

// The reply of a synchronous command's body, or the command_failed_text reply when it throws,
// instead of ending the program.
template <typename Serve>
CommandReply run_command(std::string_view command, Serve&& serve) {
  return answer_throw(std::forward<Serve>(serve),
                      [command](std::optional<std::string_view> message) {
                        return CommandReply::failure(command_failed_text(command, message));
                      });
}

namespace detail {
// Kept out of line: inlined into the future's machinery, GCC 12 at -O3 reports a false
// free-nonheap-object warning on the result's destruction.
template <typename T, typename Job>
[[gnu::noinline]] void store_result(std::optional<ErrorOr<T>>& slot, Job& job) {
  slot.emplace(job());
}
}  // namespace detail

// Runs `job` on the blocking pool and waits for it (from a task, never on the main loop); a job
// that threw or was dropped gives the task texts under `name`. The result travels beside the
// future rather than through it.
template <typename T, typename Job>
ErrorOr<T> run_blocking(AsyncRuntime& runtime, std::string_view name, Job job) {
  auto result = std::make_shared<std::optional<ErrorOr<T>>>();
  auto done = runtime.spawn_blocking(
      [result, job = std::move(job)]() mutable { detail::store_result(*result, job); });
  try {
    done.get();
  } catch (const std::future_error&) {
    return fail(task_cancelled_text(name));
  } catch (const std::exception& error) {
    return fail(task_panicked_text(name, error.what()));
  } catch (...) {
    return fail(task_panicked_text(name, {}));
  }
  if (!result->has_value()) return fail(task_cancelled_text(name));
  return std::move(**result);
}

// The body of an asynchronous command: given the call (owned by the task), it yields the reply.
using CommandTask = std::function<CommandReply(CommandInvocation&)>;

// Moves the call into a task on the application's async runtime. The task answers exactly once:
// with its reply, with an error reply when it throws, or with a cancellation reply when the
// runtime drops it unrun. Nothing is returned to wait on; the task cannot be cancelled.
void spawn_command_task(CommandInvocation invocation, std::string task_name, CommandTask task);

// Runs `job` on a worker. Its answer, or the task_panicked_text reply of a job that threw, goes to
// the main loop as a plain value and is delivered there, where the route is also let go: the
// worker touches nothing of the page. A job that answers nothing (an installation, which ends the
// program) gives no reply.
void spawn_answering(PluginHost& host, ReplyRoute reply, std::string task_name,
                     std::function<std::optional<CommandReply>()> job);

}  // namespace shell
