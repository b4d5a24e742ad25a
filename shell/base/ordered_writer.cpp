#include "shell/base/ordered_writer.hpp"

#include <utility>

namespace shell {

void OrderedWriter::post(std::string key, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    ++pending_[key];
  }
  thread_.post([this, key = std::move(key), job = std::move(job)]() mutable {
    // A job answers its own failures; one that escapes is logged by the pool, and its file stops
    // counting as pending all the same. What the job held goes before that.
    struct Landing {
      OrderedWriter& writer;
      const std::string& key;
      std::function<void()>& job;
      ~Landing() {
        job = nullptr;
        writer.landed(key);
      }
    } landing{*this, key, job};
    job();
  });
}

bool OrderedWriter::pending(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return pending_.find(key) != pending_.end();
}

bool OrderedWriter::wait_until_landed(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return all_landed_.wait_for(lock, limit, [this] { return pending_.empty(); });
}

void OrderedWriter::landed(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(key);
  if (--it->second == 0) pending_.erase(it);
  if (pending_.empty()) all_landed_.notify_all();
}

}  // namespace shell
