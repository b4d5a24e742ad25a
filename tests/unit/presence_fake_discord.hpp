// A stand-in for the local Discord client: a Unix socket listening in a temporary folder that
// records every frame it receives and answers the handshake as told.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/velmora-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RecordedFrame {
  std::uint32_t opcode = 0;
  std::string payload;
};

class FakeDiscord {
 public:
  // Flood: READY, then a long answer to every later frame, each written to the end before the
  // next frame is read, as a client does that handles one message at a time.
  enum class Answer { Ready, Silent, NotJson, BadUtf8, Flood };

  FakeDiscord(const std::filesystem::path& socket_path, Answer answer) : answer_(answer) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket_path.string();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 4) != 0 || ::pipe(stop_) != 0) {
      throw std::runtime_error("fake Discord cannot listen at " + path);
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeDiscord() {
    stop();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
  }

  // Ends the conversation as a Discord client that quits would: both ends closed.
  void stop() {
    if (!thread_.joinable()) return;
    char byte = 0;
    [[maybe_unused]] auto n = ::write(stop_[1], &byte, 1);
    thread_.join();
  }

  // Waits (at most a few seconds) until `count` frames have arrived; gives what has arrived.
  std::vector<RecordedFrame> frames(std::size_t count = 0) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return frames_.size() >= count; });
    return frames_;
  }

  bool accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }

 private:
  // False when stopped or the client went away.
  bool wait_readable(int fd) {
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(entries, 2, -1) < 0) {
    }
    return !(entries[1].revents & POLLIN) && (entries[0].revents & (POLLIN | POLLHUP));
  }

  bool read_exact(int fd, void* out, std::size_t size) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
      if (!wait_readable(fd)) return false;
      ssize_t n = ::recv(fd, bytes, size, 0);
      if (n <= 0) return false;
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void send_frame(int fd, std::uint32_t opcode, const std::string& payload) {
    std::string frame(8, '\0');
    auto length = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
      frame[i] = static_cast<char>((opcode >> (8 * i)) & 0xff);
      frame[4 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
    }
    frame += payload;
    [[maybe_unused]] auto n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
  }

  void serve() {
    if (!wait_readable(listener_)) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    {
      std::lock_guard lock(mutex_);
      accepted_ = true;
    }
    for (bool first = true;; first = false) {
      unsigned char header[8];
      if (!read_exact(client, header, sizeof header)) break;
      RecordedFrame frame;
      std::uint32_t length = 0;
      for (int i = 3; i >= 0; --i) {
        frame.opcode = (frame.opcode << 8) | header[i];
        length = (length << 8) | header[4 + i];
      }
      frame.payload.resize(length);
      if (!read_exact(client, frame.payload.data(), length)) break;
      {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
      }
      arrived_.notify_all();
      if (!first) {
        if (answer_ == Answer::Flood) {
          send_frame(client, 1, "{\"data\":\"" + std::string(64 * 1024, 'x') + "\"}");
        }
        continue;
      }
      switch (answer_) {
        case Answer::Ready:
        case Answer::Flood:
          send_frame(client, 1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})");
          break;
        case Answer::NotJson:
          send_frame(client, 1, "READY, sort of");
          break;
        case Answer::BadUtf8:
          send_frame(client, 1, "\"\xff\xfe\"");
          break;
        case Answer::Silent:
          break;
      }
    }
    ::close(client);
    // Refuse anyone who comes later, like a Discord client that has quit.
    ::shutdown(listener_, SHUT_RDWR);
  }

  Answer answer_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RecordedFrame> frames_;
  bool accepted_ = false;
};

}  // namespace velmora::testing
