// Lines for a descriptor that may stop taking them (a pipe nobody reads, a stopped terminal). A
// line is written without blocking; what the descriptor does not take now waits in a bounded
// queue and goes out when it can take more, and a line that does not fit there is dropped whole.
// Main thread only: the wait for the descriptor is a source on the default main context.
#pragma once

#include <glib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace shell {

class LineOutput {
 public:
  static constexpr std::size_t kDefaultLimit = 64 * 1024;

  // `fd` stays the caller's; a negative one drops every line.
  explicit LineOutput(int fd, std::size_t limit = kDefaultLimit) : fd_(fd), limit_(limit) {}
  ~LineOutput();
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  void write(std::string_view line);
  // Bytes still waiting for the descriptor.
  std::size_t queued() const { return queue_.size(); }

 private:
  static gboolean on_writable(gint fd, GIOCondition condition, gpointer self);
  void send_what_fits();

  int fd_;
  std::size_t limit_;
  std::string queue_;
  guint watch_ = 0;
};

}  // namespace shell
