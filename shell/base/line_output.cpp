#include "shell/base/line_output.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace shell {

namespace {

// SIGPIPE held back while writing, so a reader that has gone away costs the line, not the
// process; a SIGPIPE this write raised is taken back before the mask is restored.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_signal_);
    sigaddset(&pipe_signal_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal_, &previous_);
  }
  ~PipeSignalHeld() {
    if (broken && !was_pending_ && !sigismember(&previous_, SIGPIPE)) {
      timespec no_wait{};
      sigtimedwait(&pipe_signal_, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

  bool broken = false;

 private:
  sigset_t pipe_signal_, previous_;
  bool was_pending_ = false;
};

}  // namespace

LineOutput::~LineOutput() {
  if (watch_) g_source_remove(watch_);
}

void LineOutput::write(std::string_view line) {
  if (fd_ < 0 || queue_.size() + line.size() > limit_) return;
  queue_.append(line);
  if (watch_) return;  // the queue goes out in order, when the descriptor is ready
  send_what_fits();
  if (!queue_.empty()) {
    watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
                           &LineOutput::on_writable, this);
  }
}

gboolean LineOutput::on_writable(gint, GIOCondition condition, gpointer data) {
  auto* self = static_cast<LineOutput*>(data);
  if (condition & (G_IO_ERR | G_IO_HUP)) self->queue_.clear();
  self->send_what_fits();
  if (!self->queue_.empty()) return G_SOURCE_CONTINUE;
  self->watch_ = 0;
  return G_SOURCE_REMOVE;
}

// The descriptor's file description may be shared with other processes (standard output
// usually is), so it is non-blocking only while this runs. One that cannot be made so is never
// written: a blocking write is what this class exists to avoid.
void LineOutput::send_what_fits() {
  int flags = ::fcntl(fd_, F_GETFL);
  bool made_non_blocking = false;
  if (flags >= 0 && !(flags & O_NONBLOCK)) {
    made_non_blocking = ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0;
    if (!made_non_blocking) flags = -1;
  }
  if (flags < 0) {
    queue_.clear();
    return;
  }
  {
    PipeSignalHeld held;
    while (!queue_.empty()) {
      ssize_t n = ::write(fd_, queue_.data(), queue_.size());
      if (n > 0) {
        queue_.erase(0, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        break;
      } else {
        held.broken = n < 0 && errno == EPIPE;
        queue_.clear();  // the reader is gone or the descriptor failed: nothing more will go
      }
    }
  }
  if (made_non_blocking) ::fcntl(fd_, F_SETFL, flags);
}

}  // namespace shell
