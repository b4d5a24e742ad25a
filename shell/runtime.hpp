// The async runtime: worker threads for command tasks and a separate blocking pool for file work.
// Tasks are fire-and-forget; a task that throws is answered by the caller's wrapper, and the pool
// itself logs and outlives any job that throws past it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace shell {

class ThreadPool {
 public:
  // Starts `threads` threads and grows up to `max_threads` while every thread is busy, so a long
  // task (a download waiting on the network) never holds up the others.
  ThreadPool(std::size_t threads, std::size_t max_threads, const char* name);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  std::vector<std::thread> threads_;
  const char* name_;
};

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
