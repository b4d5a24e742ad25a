// A WebSocket client connection on the GLib main loop (GIO sockets, TLS for wss://). Every
// callback runs on the main context that was the thread's default when connect() was called.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/glib_ref.hpp"
#include "shell/base/result.hpp"
#include "shell/net/websocket_protocol.hpp"

namespace shell::ws {

struct ClientEvents {
  // Every received message, in order; the answers to the client's own liveness pings excepted.
  std::function<void(const Message&)> on_message;
  std::function<void(const std::string&)> on_failure;  // reading failed; the connection ends
  std::function<void()> on_end;                        // the connection is over (last call)
};

class Client : public std::enable_shared_from_this<Client> {
 public:
  using Opened = std::function<void(ErrorOr<void>)>;

  // Starts connecting; `opened` answers once the opening handshake succeeded or failed. Only
  // after a success do `events` fire.
  static std::shared_ptr<Client> connect(const Url& url, const Headers& headers, Limits limits,
                                         ClientEvents events, Opened opened);

  // Queues one message; `done` answers once it is written. Sending after a Close fails.
  void send(const Message& message, std::function<void(ErrorOr<void>)> done);

  // Asks the server for a sign of life now, with the probe's shorter deadline: for when the
  // network changed or the machine woke up, and the connection may have died unseen.
  void probe();

  // Ends an attempt still in its handshake now, as its time limit would, with the text
  // kGivenUpText: for when the network changed or the machine woke up, and the attempt may be
  // waiting on a network that is gone. An open or ended connection is left as it is.
  void give_up_connecting();
  static constexpr std::string_view kGivenUpText = "IO error: the network changed while connecting";

  // Drops the connection at once; no callback fires afterwards.
  void abort();

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

 private:
  struct Write {
    std::vector<std::uint8_t> bytes;
    std::function<void(ErrorOr<void>)> done;
    bool then_end = false;  // the closing handshake is complete once this is out
    bool pong = false;      // an automatic answer to a ping
  };

  Client(Limits limits, ClientEvents events, Opened opened);
  void start(const Url& url);
  void handshake_failed(std::string text);
  void read_head();
  void read_frames();
  void take(std::span<const std::uint8_t> bytes);
  void incoming(const Message& message);
  void queue(Write write);
  void queue_pong(std::span<const std::uint8_t> payload);
  void queue_close(Write close);
  void heard();
  void arm_quiet_timer(std::chrono::milliseconds after);
  void quiet_passed();
  void ask_for_answer(std::chrono::milliseconds deadline);
  bool answers_own_ping(const Message& message);
  void stop_liveness();
  void drop_waiting_writes();
  void pump();
  // `close_code`, when given, goes to the server in a Close before the connection ends.
  void fail_connection(const std::string& text, std::optional<std::uint16_t> close_code = {});
  void end();
  void release();  // the last event: on_end, once

  static void on_connected(GObject* source, GAsyncResult* result, void* data);
  static void on_request_written(GObject* source, GAsyncResult* result, void* data);
  static void on_head_read(GObject* source, GAsyncResult* result, void* data);
  static void on_frames_read(GObject* source, GAsyncResult* result, void* data);
  static void on_written(GObject* source, GAsyncResult* result, void* data);

  Limits limits_;
  ClientEvents events_;
  Opened opened_;
  std::string request_;
  std::string key_;
  GRef<GCancellable> cancellable_;
  GRef<GSocketClient> socket_client_;
  GRef<GSocketConnection> connection_;
  unsigned watchdog_ = 0;        // GSource id of the connect time limit
  unsigned close_timer_ = 0;     // GSource id of the time limit of our Close
  unsigned liveness_timer_ = 0;  // GSource id of the quiet time, or of the answer's deadline
  std::chrono::steady_clock::time_point last_heard_;
  bool awaiting_answer_ = false;  // a liveness ping is out; `liveness_timer_` is its deadline
  std::chrono::steady_clock::time_point answer_due_;
  std::deque<std::vector<std::uint8_t>> own_pings_;  // payloads of unanswered liveness pings
  bool timed_out_ = false;
  std::vector<std::uint8_t> read_buffer_;
  std::string head_;
  Decoder decoder_;
  std::deque<Write> writes_;
  bool writing_ = false;
  bool open_ = false;
  bool close_sent_ = false;
  bool close_received_ = false;
  bool ended_ = false;
  bool released_ = false;  // the page was told the end; nothing more is read
  bool aborted_ = false;
};

}  // namespace shell::ws
