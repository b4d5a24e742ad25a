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
  // The connection is over for the page: nothing more is delivered. A last Close may still be
  // going out to the server.
  std::function<void()> on_end;
  // Nothing of the connection is under way any more: its owner may let it go (the last call).
  std::function<void()> on_closed;
};

// The one strong reference that connect() returns is the connection's owner. Pending GIO
// operations reach the client only through a weak reference and hold the memory they read into
// or write from themselves, so the owner may let go at any time: dropping the client, or
// abort(), ends the connection at once and nothing fires afterwards.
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

  // Drops the connection at once; no callback fires afterwards. An owner that lets go from
  // inside one of the client's own callbacks calls this first.
  void abort();

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

 private:
  // The connection's life; each state says what may still happen.
  enum class State {
    Connecting,  // TCP, TLS, the upgrade request and its answer, within the handshake's limit
    Open,        // messages both ways; its liveness is watched
    Closing,     // the page's Close is out; messages arrive until the server's Close answers it
    Finishing,   // the page was told the end; a last Close (an answer, or why it failed) goes out
    Ended,       // closed; a write still under way answers that the connection is closed
    Dropped,     // the owner let go: nothing answers any more
  };

  struct Write {
    std::vector<std::uint8_t> bytes;
    std::function<void(ErrorOr<void>)> done;
    bool then_end = false;  // the closing handshake is complete once this is out
    bool pong = false;      // an automatic answer to a ping
  };
  struct Operation;

  Client(Limits limits, ClientEvents events, Opened opened);
  void set_state(State next);
  bool live() const { return state_ != State::Ended && state_ != State::Dropped; }
  bool delivering() const { return state_ == State::Open || state_ == State::Closing; }
  void start(const Url& url);
  void handshake_failed(std::string text);
  void read(GAsyncReadyCallback callback);
  void take(std::span<const std::uint8_t> bytes);
  void incoming(const Message& message);
  void queue(Write write);
  void queue_pong(std::span<const std::uint8_t> payload);
  // `next` is Closing for the page's own Close, Finishing for the last word of the client.
  void queue_close(Write close, State next);
  void heard();
  void arm_quiet_timer(std::chrono::milliseconds after);
  void quiet_passed();
  void ask_for_answer(std::chrono::milliseconds deadline);
  bool answers_own_ping(const Message& message);
  void stop_liveness();
  void drop_waiting_writes();
  void pump();
  // `close_code`, when given, goes to the server in a Close before the connection ends.
  void fail_connection(const std::string& text, std::optional<CloseCode> close_code = {});
  void end();
  void tell_page_end();  // on_end, once; nothing more is delivered to the page
  void tell_closed();    // on_closed, once Ended with no write under way

  static void on_connected(GObject* source, GAsyncResult* result, void* data);
  static void on_request_written(GObject* source, GAsyncResult* result, void* data);
  static void on_head_read(GObject* source, GAsyncResult* result, void* data);
  static void on_frames_read(GObject* source, GAsyncResult* result, void* data);
  static void on_written(GObject* source, GAsyncResult* result, void* data);

  State state_ = State::Connecting;
  Limits limits_;
  ClientEvents events_;
  Opened opened_;
  std::vector<std::uint8_t> request_;  // the upgrade request, until it goes out
  std::string key_;
  GRef<GCancellable> cancellable_;  // cancelled at the end: every pending operation returns
  GRef<GSocketClient> socket_client_;
  GRef<GSocketConnection> connection_;
  unsigned watchdog_ = 0;        // GSource id of the connect time limit
  unsigned close_timer_ = 0;     // GSource id of the time limit of our Close
  unsigned liveness_timer_ = 0;  // GSource id of the quiet time, or of the answer's deadline
  std::chrono::steady_clock::time_point last_heard_;
  // Watching liveness is a part of being Open, on a clock of its own: while a liveness ping is
  // out, when its answer is due (`liveness_timer_` is then that deadline).
  std::optional<std::chrono::steady_clock::time_point> answer_due_;
  std::deque<std::vector<std::uint8_t>> own_pings_;  // payloads of unanswered liveness pings
  // Shared with the read under way, which may return after the client is gone.
  std::shared_ptr<std::vector<std::uint8_t>> read_buffer_;
  std::string head_;
  Decoder decoder_;
  std::deque<Write> writes_;  // waiting; the one under way belongs to its operation
  // A write is under way: in any state, since one that started before the end still returns.
  bool writing_ = false;
};

}  // namespace shell::ws
