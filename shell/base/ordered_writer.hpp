// The program's durable file work (replacements of cache files, the cookie store) on one thread of
// its own, in the order it was asked for: the main loop never waits on a flush, two writes of one
// file land in call order, and a file counts as pending until its last queued write has landed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "shell/base/thread_pool.hpp"

namespace shell {

class OrderedWriter {
 public:
  // Its destruction runs every job still queued (what the user saved is not lost at exit).
  OrderedWriter() = default;
  OrderedWriter(const OrderedWriter&) = delete;
  OrderedWriter& operator=(const OrderedWriter&) = delete;

  // Thread-safe. Queues `job` behind every job posted before it; `key` (the file's path) is
  // pending from now until the job has returned. A job that throws is logged and ends only itself.
  void post(std::string key, std::function<void()> job);
  // Thread-safe. True while a job posted under `key` has not returned.
  bool pending(const std::string& key) const;
  // Waits until every job posted so far has returned, for at most `limit`; false when some has
  // not. The program ends without destroying the writer, so it calls this on its way out: a
  // cookie write posted just before the window closed still reaches the disk.
  bool wait_until_landed(std::chrono::milliseconds limit) const;

 private:
  void landed(const std::string& key);

  mutable std::mutex mutex_;
  mutable std::condition_variable all_landed_;
  std::map<std::string, std::size_t, std::less<>> pending_;
  // One thread, so jobs run in posting order; last, so that it ends (running what is still
  // queued) before the members its jobs use.
  ThreadPool thread_{1, 1, "velmora-writer"};
};

}  // namespace shell
