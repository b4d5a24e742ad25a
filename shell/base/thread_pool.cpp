#include "shell/base/thread_pool.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <iostream>

namespace shell {

ThreadPool::ThreadPool(std::size_t threads, std::size_t max_threads, const char* name)
    : max_threads_(std::max(threads, max_threads)), name_(name) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // No thread is added once stopping_ is set, so the list is stable here.
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
      threads_.emplace_back([this] { run(); });
    }
  }
  wake_.notify_one();
}

void ThreadPool::run() {
  pthread_setname_np(pthread_self(), name_);
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job that throws is its own failure: it must not end the process or this thread. Jobs
    // that answer someone catch for themselves and answer; this only keeps the pool alive.
    try {
      job();
    } catch (const std::exception& error) {
      std::cerr << name_ << ": a job failed: " << error.what() << std::endl;
    } catch (...) {
      std::cerr << name_ << ": a job failed" << std::endl;
    }
  }
}

}  // namespace shell
