#include "shell/ordered_writer.hpp"

#include <pthread.h>

namespace shell {

OrderedWriter::OrderedWriter() : thread_([this] { run(); }) {}

OrderedWriter::~OrderedWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void OrderedWriter::post(std::string key, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    ++pending_[key];
    jobs_.emplace_back(std::move(key), std::move(job));
  }
  wake_.notify_one();
}

bool OrderedWriter::pending(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return pending_.find(key) != pending_.end();
}

void OrderedWriter::run() {
  pthread_setname_np(pthread_self(), "velmora-writer");
  for (;;) {
    std::pair<std::string, std::function<void()>> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job.second();
    } catch (...) {
      // A job answers its own failures; one that escapes must not end the writer.
    }
    job.second = nullptr;  // what the job held goes before its file stops counting as pending
    std::lock_guard lock(mutex_);
    auto it = pending_.find(job.first);
    if (--it->second == 0) pending_.erase(it);
  }
}

}  // namespace shell
