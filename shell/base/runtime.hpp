// The async runtime: worker threads for command tasks and a separate blocking pool for file work.
// Tasks are fire-and-forget; a task that throws is answered by the caller's wrapper, and the pool
// itself logs and outlives any job that throws past it.
#pragma once

#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

#include "shell/base/thread_pool.hpp"

namespace shell {

class AsyncRuntime {
 public:
  AsyncRuntime(std::size_t workers, std::size_t blocking_threads);

  // Runs `job` on a worker thread. Dropping the returned future does not cancel or wait.
  void spawn(std::function<void()> job) { workers_.post(std::move(job)); }

  // Runs `job` on the blocking pool and gives its result to the calling task.
  template <typename F>
  auto spawn_blocking(F job) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
    auto result = task->get_future();
    blocking_.post([task] { (*task)(); });
    return result;
  }

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace shell
