// A pool of named threads that run posted jobs in posting order, growing while every thread is
// busy. A job that throws is logged and ends only itself.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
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

}  // namespace shell
