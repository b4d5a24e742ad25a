// Named threads with a chosen stack size, for work that must not run on the main thread.
#pragma once

#include <pthread.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/base/os_error.hpp"
#include "shell/base/result.hpp"

namespace shell {

// Owns one started thread and the shared Job it fills in; a handle dropped without join_thread
// detaches the thread, which keeps the Job alive through its own copy of the shared pointer.
template <typename T>
class ThreadHandle {
 public:
  ThreadHandle(ThreadHandle&& other) noexcept
      : thread_(other.thread_), job_(std::move(other.job_)) {
    // The moved-from handle must not detach a thread it no longer owns, so only the new handle
    // detaches or joins it.
    other.joinable_ = false;
    joinable_ = true;
  }
  ~ThreadHandle() {
    if (joinable_) pthread_detach(thread_);
  }

 private:
  // When body throws, result stays empty and failure holds the exception for join_thread to
  // rethrow.
  struct Job {
    std::string name;
    std::function<T()> body;
    std::optional<T> result;
    std::exception_ptr failure;
  };
  ThreadHandle(pthread_t thread, std::shared_ptr<Job> job)
      : thread_(thread), job_(std::move(job)) {}

  pthread_t thread_;
  std::shared_ptr<Job> job_;
  bool joinable_ = true;

  template <typename U>
  friend ErrorOr<ThreadHandle<U>> spawn_thread(std::string name, std::size_t stack_size,
                                               std::function<U()> body);
  template <typename U>
  friend U join_thread(ThreadHandle<U> handle);
};

// Fails with the operating system's reason when the thread cannot be created.
template <typename T>
ErrorOr<ThreadHandle<T>> spawn_thread(std::string name, std::size_t stack_size,
                                      std::function<T()> body) {
  using Job = typename ThreadHandle<T>::Job;
  auto job = std::make_shared<Job>(Job{std::move(name), std::move(body), std::nullopt, nullptr});
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // A stack size the system refuses skips creation, and rc then carries its reason into the
  // failure text.
  int rc = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  // The thread takes ownership of this heap copy at start; if creation fails, nothing else frees
  // it, so it is deleted below.
  auto* arg = new std::shared_ptr<Job>(job);
  if (rc == 0) {
    rc = pthread_create(
        &thread, &attributes,
        [](void* raw) -> void* {
          std::unique_ptr<std::shared_ptr<Job>> owned(static_cast<std::shared_ptr<Job>*>(raw));
          Job& work = **owned;
          // Linux takes at most 15 characters for a thread name, so longer names are cut rather
          // than refused.
          pthread_setname_np(pthread_self(), work.name.substr(0, 15).c_str());
          try {
            work.result.emplace(work.body());
          } catch (...) {
            work.failure = std::current_exception();
          }
          return nullptr;
        },
        arg);
  }
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete arg;
    return fail(os_error_text(rc));
  }
  return ThreadHandle<T>(thread, std::move(job));
}

// Waits for the thread; a failure inside it is rethrown here.
template <typename T>
T join_thread(ThreadHandle<T> handle) {
  // The Job is read only after the join, when the thread's writes to result or failure are visible
  // here.
  pthread_join(handle.thread_, nullptr);
  handle.joinable_ = false;
  if (handle.job_->failure) std::rethrow_exception(handle.job_->failure);
  return std::move(*handle.job_->result);
}

}  // namespace shell
