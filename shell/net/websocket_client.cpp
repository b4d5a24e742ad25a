#include "shell/net/websocket_client.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sodium.h>

#include <algorithm>

namespace shell::ws {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr unsigned kConnectSeconds = 30;
// TCP's own check of an idle connection: a peer that stopped acknowledging is given up after
// about 30 s even when nothing of ours is waiting to go out.
constexpr int kKeepAliveIdleSeconds = 15;
constexpr int kKeepAliveIntervalSeconds = 5;
constexpr int kKeepAliveProbes = 3;
// Liveness pings carry random payloads, so their answers are told from the page's own.
constexpr std::size_t kPingPayload = 8;
constexpr std::size_t kOwnPingsKept = 4;

// Keeps the client alive for one pending GIO operation.
struct Pending {
  std::shared_ptr<Client> self;
};

// The page's text for a failed GIO operation; the error is freed.
std::string take_error_text(GError* error) {
  std::string text = error->domain == G_TLS_ERROR ? std::string("TLS error: ") + error->message
                                                  : std::string("IO error: ") + error->message;
  g_error_free(error);
  return text;
}

void keep_alive(GSocketConnection* connection) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (!socket) return;
  // Best effort: a socket that refuses these still has the pings.
  g_socket_set_keepalive(socket, TRUE);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds, nullptr);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds, nullptr);
  g_socket_set_option(socket, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes, nullptr);
}

guint milliseconds(std::chrono::milliseconds duration) {
  return static_cast<guint>(std::max<std::int64_t>(0, duration.count()));
}

std::array<std::uint8_t, 4> random_mask() {
  std::array<std::uint8_t, 4> mask{};
  randombytes_buf(mask.data(), mask.size());
  return mask;
}

}  // namespace

Client::Client(Limits limits, ClientEvents events, Opened opened)
    : limits_(limits),
      events_(std::move(events)),
      opened_(std::move(opened)),
      cancellable_(g_cancellable_new()),
      read_buffer_(kReadChunk),
      decoder_(limits) {}

Client::~Client() {
  if (watchdog_) g_source_remove(watchdog_);
  if (close_timer_) g_source_remove(close_timer_);
  if (liveness_timer_) g_source_remove(liveness_timer_);
}

std::shared_ptr<Client> Client::connect(const Url& url, const Headers& headers, Limits limits,
                                        ClientEvents events, Opened opened) {
  std::shared_ptr<Client> client(new Client(limits, std::move(events), std::move(opened)));
  std::array<std::uint8_t, 16> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  client->key_ = make_key(nonce);
  client->request_ = upgrade_request(url, client->key_, headers);
  client->start(url);
  return client;
}

void Client::start(const Url& url) {
  socket_client_.reset(g_socket_client_new());
  g_socket_client_set_tls(socket_client_.get(), url.tls);
  GRef<GSocketConnectable> address(g_network_address_new(url.host.c_str(), url.port));
  // The handshake has a time limit; the open connection may idle for hours, as long as the
  // server answers its pings.
  watchdog_ = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kConnectSeconds,
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->watchdog_ = 0;
        client->timed_out_ = true;
        g_cancellable_cancel(client->cancellable_.get());
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_socket_client_connect_async(socket_client_.get(), address.get(), cancellable_.get(),
                                &Client::on_connected, new Pending{shared_from_this()});
}

void Client::handshake_failed(std::string text) {
  if (watchdog_) {
    g_source_remove(watchdog_);
    watchdog_ = 0;
  }
  ended_ = true;
  g_cancellable_cancel(cancellable_.get());
  if (connection_)
    g_io_stream_close_async(G_IO_STREAM(connection_.get()), G_PRIORITY_DEFAULT, nullptr, nullptr,
                            nullptr);
  auto opened = std::move(opened_);
  if (opened) opened(fail(std::move(text)));
}

void Client::on_connected(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Client& self = *pending->self;
  GError* error = nullptr;
  GRef<GSocketConnection> connection(
      g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error));
  // An attempt given up (give_up_connecting) has already answered.
  if (self.aborted_ || self.ended_) {
    g_clear_error(&error);
    return;
  }
  if (!connection) {
    std::string text = take_error_text(error);
    self.handshake_failed(self.timed_out_ ? "IO error: the connection timed out" : text);
    return;
  }
  keep_alive(connection.get());
  self.connection_ = std::move(connection);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(self.connection_.get()));
  g_output_stream_write_all_async(out, self.request_.data(), self.request_.size(),
                                  G_PRIORITY_DEFAULT, self.cancellable_.get(),
                                  &Client::on_request_written, pending.release());
}

void Client::on_request_written(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Client& self = *pending->self;
  GError* error = nullptr;
  bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
  if (self.aborted_ || self.ended_) {
    g_clear_error(&error);
    return;
  }
  if (!ok) {
    std::string text = take_error_text(error);
    self.handshake_failed(self.timed_out_ ? "IO error: the connection timed out" : text);
    return;
  }
  self.read_head();
}

void Client::read_head() {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection_.get()));
  g_input_stream_read_async(in, read_buffer_.data(), read_buffer_.size(), G_PRIORITY_DEFAULT,
                            cancellable_.get(), &Client::on_head_read,
                            new Pending{shared_from_this()});
}

void Client::on_head_read(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Client& self = *pending->self;
  GError* error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (self.aborted_ || self.ended_) {
    g_clear_error(&error);
    return;
  }
  if (n < 0) {
    std::string text = take_error_text(error);
    self.handshake_failed(self.timed_out_ ? "IO error: the connection timed out" : text);
    return;
  }
  if (n == 0) {
    self.handshake_failed(
        "WebSocket protocol error: the server closed the connection during the "
        "handshake");
    return;
  }
  const std::size_t before = self.head_.size();
  self.head_.append(reinterpret_cast<const char*>(self.read_buffer_.data()),
                    static_cast<std::size_t>(n));
  auto end = self.head_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
  if (end == std::string::npos) {
    if (self.head_.size() > kMaxHead) {
      self.handshake_failed("WebSocket protocol error: the server's answer is too long");
      return;
    }
    self.read_head();
    return;
  }
  std::string head = self.head_.substr(0, end + 2);
  std::string rest = self.head_.substr(end + 4);
  self.head_.clear();
  if (auto checked = check_upgrade_response(head, self.key_); !checked) {
    self.handshake_failed(checked.error());
    return;
  }
  if (self.watchdog_) {
    g_source_remove(self.watchdog_);
    self.watchdog_ = 0;
  }
  self.open_ = true;
  self.last_heard_ = std::chrono::steady_clock::now();
  self.arm_quiet_timer(self.limits_.quiet);
  auto opened = std::move(self.opened_);
  if (opened) opened({});
  if (self.aborted_ || self.ended_) return;
  // Frames that came with the answer come first.
  self.take({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
  if (!self.ended_ && !self.aborted_) self.read_frames();
}

void Client::read_frames() {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection_.get()));
  g_input_stream_read_async(in, read_buffer_.data(), read_buffer_.size(), G_PRIORITY_DEFAULT,
                            cancellable_.get(), &Client::on_frames_read,
                            new Pending{shared_from_this()});
}

void Client::on_frames_read(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Client& self = *pending->self;
  GError* error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (self.aborted_ || self.ended_) {
    g_clear_error(&error);
    return;
  }
  if (n < 0) {
    self.fail_connection(take_error_text(error));
    return;
  }
  if (n == 0) {
    self.fail_connection(
        "WebSocket protocol error: the connection was closed without a closing handshake");
    return;
  }
  self.heard();
  self.take({self.read_buffer_.data(), static_cast<std::size_t>(n)});
  if (!self.ended_ && !self.aborted_ && !self.released_) self.read_frames();
}

void Client::take(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::vector<Message> messages;
  auto decoded = decoder_.feed(bytes, messages);
  for (const auto& message : messages) {
    if (ended_ || aborted_ || released_) return;
    incoming(message);
  }
  if (!decoded && !ended_ && !aborted_ && !released_) {
    fail_connection(decoded.error(), decoder_.close_code());
  }
}

void Client::incoming(const Message& message) {
  if (answers_own_ping(message)) return;
  if (events_.on_message) events_.on_message(message);
  if (aborted_ || ended_) return;
  if (message.type == Opcode::Ping && !close_sent_) {
    queue_pong(message.data);
  } else if (message.type == Opcode::Close) {
    close_received_ = true;
    if (close_sent_) {
      end();
    } else {
      // Answer with the same code, as the closing handshake asks, then hang up.
      std::vector<std::uint8_t> code(
          message.data.begin(),
          message.data.begin() + std::min<std::size_t>(2, message.data.size()));
      queue_close({encode_frame(Opcode::Close, code, random_mask()), nullptr, true});
      // For the page the connection is over now; the answer still goes out.
      release();
    }
  }
}

void Client::send(const Message& message, std::function<void(ErrorOr<void>)> done) {
  if (!open_ || ended_ || aborted_ || close_sent_) {
    if (done) done(fail("Trying to work with closed connection"));
    return;
  }
  Write write{encode_frame(message.type, message.data, random_mask()), std::move(done), false};
  if (message.type == Opcode::Close) {
    queue_close(std::move(write));
  } else {
    queue(std::move(write));
  }
}

void Client::queue(Write write) {
  writes_.push_back(std::move(write));
  pump();
}

void Client::queue_pong(std::span<const std::uint8_t> payload) {
  auto frame = encode_frame(Opcode::Pong, payload, random_mask());
  // Only the latest ping needs an answer (RFC 6455, 5.5.3): a pong still waiting for the socket
  // takes the new payload, so a server that pings faster than it reads cannot grow the queue.
  auto first_waiting = writes_.begin() + (writing_ ? 1 : 0);
  auto waiting =
      std::find_if(first_waiting, writes_.end(), [](const Write& write) { return write.pong; });
  if (waiting != writes_.end()) {
    waiting->bytes = std::move(frame);
    return;
  }
  queue({std::move(frame), nullptr, false, true});
}

void Client::queue_close(Write close) {
  close_sent_ = true;
  // From here on the close timer decides how long the server has.
  stop_liveness();
  queue(std::move(close));
  if (close_timer_ || ended_) return;
  // A server that never answers, or never reads, must not hold the connection open.
  close_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limits_.close_timeout.count()),
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->close_timer_ = 0;
        client->fail_connection("IO error: the closing handshake timed out");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Client::drop_waiting_writes() {
  // The write under way stays; it answers when GIO gives it back.
  std::deque<Write> waiting;
  if (writing_ && !writes_.empty()) {
    waiting.assign(std::make_move_iterator(writes_.begin() + 1),
                   std::make_move_iterator(writes_.end()));
    writes_.erase(writes_.begin() + 1, writes_.end());
  } else {
    waiting.swap(writes_);
  }
  for (auto& write : waiting) {
    if (write.done) write.done(fail("Trying to work with closed connection"));
  }
}

void Client::pump() {
  if (writing_ || writes_.empty() || ended_ || aborted_) return;
  writing_ = true;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection_.get()));
  const auto& bytes = writes_.front().bytes;
  g_output_stream_write_all_async(out, bytes.data(), bytes.size(), G_PRIORITY_DEFAULT,
                                  cancellable_.get(), &Client::on_written,
                                  new Pending{shared_from_this()});
}

void Client::on_written(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Client& self = *pending->self;
  GError* error = nullptr;
  bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
  self.writing_ = false;
  if (self.aborted_) {
    g_clear_error(&error);
    return;
  }
  Write write = std::move(self.writes_.front());
  self.writes_.pop_front();
  if (!ok) {
    std::string cause = take_error_text(error);
    std::string text = self.ended_ ? "Trying to work with closed connection" : cause;
    if (write.done) write.done(fail(text));
    if (!self.ended_) self.fail_connection(text);
    return;
  }
  if (write.done) write.done({});
  if (write.then_end) {
    self.end();
    return;
  }
  self.pump();
}

void Client::fail_connection(const std::string& text, std::optional<std::uint16_t> close_code) {
  if (ended_ || aborted_) return;
  auto keep = shared_from_this();
  if (events_.on_failure) events_.on_failure(text);
  if (ended_ || aborted_) return;
  if (!close_code || close_sent_ || !open_) {
    end();
    return;
  }
  // Tell the server why before hanging up (RFC 6455, 7.1.7); nothing else goes out after it.
  drop_waiting_writes();
  std::vector<std::uint8_t> code{static_cast<std::uint8_t>(*close_code >> 8),
                                 static_cast<std::uint8_t>(*close_code)};
  queue_close({encode_frame(Opcode::Close, code, random_mask()), nullptr, true});
  release();
}

void Client::end() {
  if (ended_ || aborted_) return;
  auto keep = shared_from_this();
  ended_ = true;
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  drop_waiting_writes();
  g_cancellable_cancel(cancellable_.get());
  if (connection_) {
    g_io_stream_close_async(G_IO_STREAM(connection_.get()), G_PRIORITY_DEFAULT, nullptr, nullptr,
                            nullptr);
  }
  release();
}

void Client::release() {
  released_ = true;
  stop_liveness();
  auto on_end = std::move(events_.on_end);
  events_ = {};
  if (on_end) on_end();
}

void Client::give_up_connecting() {
  if (open_ || ended_ || aborted_) return;
  handshake_failed(std::string(kGivenUpText));
}

void Client::abort() {
  if (aborted_) return;
  aborted_ = true;
  events_ = {};
  opened_ = nullptr;
  if (watchdog_) {
    g_source_remove(watchdog_);
    watchdog_ = 0;
  }
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  stop_liveness();
  g_cancellable_cancel(cancellable_.get());
  if (connection_) {
    g_io_stream_close_async(G_IO_STREAM(connection_.get()), G_PRIORITY_DEFAULT, nullptr, nullptr,
                            nullptr);
  }
}

// ---- liveness ----

void Client::heard() {
  last_heard_ = std::chrono::steady_clock::now();
  if (!awaiting_answer_) return;  // the quiet timer sees the new time when it fires
  awaiting_answer_ = false;
  arm_quiet_timer(limits_.quiet);
}

void Client::arm_quiet_timer(std::chrono::milliseconds after) {
  if (liveness_timer_) g_source_remove(liveness_timer_);
  liveness_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds(after),
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->liveness_timer_ = 0;
        client->quiet_passed();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Client::quiet_passed() {
  // Moving the timer at every read would cost more than looking at the time once it fires.
  auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - last_heard_);
  if (silent < limits_.quiet) {
    arm_quiet_timer(limits_.quiet - silent);
    return;
  }
  ask_for_answer(limits_.answer_deadline);
}

void Client::ask_for_answer(std::chrono::milliseconds deadline) {
  std::vector<std::uint8_t> payload(kPingPayload);
  randombytes_buf(payload.data(), payload.size());
  own_pings_.push_back(payload);
  if (own_pings_.size() > kOwnPingsKept) own_pings_.pop_front();
  // Ahead of the page's waiting messages, so a long queue does not hold the question back.
  Write ping{encode_frame(Opcode::Ping, payload, random_mask()), nullptr, false, false};
  writes_.insert(writes_.begin() + (writing_ ? 1 : 0), std::move(ping));
  pump();
  if (ended_ || aborted_) return;
  awaiting_answer_ = true;
  answer_due_ = std::chrono::steady_clock::now() + deadline;
  if (liveness_timer_) g_source_remove(liveness_timer_);
  liveness_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds(deadline),
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->liveness_timer_ = 0;
        client->awaiting_answer_ = false;
        client->fail_connection("IO error: the server stopped answering");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Client::probe() {
  if (!open_ || ended_ || aborted_ || released_ || close_sent_) return;
  // A question already out that is due sooner keeps its deadline.
  if (awaiting_answer_ &&
      answer_due_ <= std::chrono::steady_clock::now() + limits_.probe_deadline) {
    return;
  }
  ask_for_answer(limits_.probe_deadline);
}

bool Client::answers_own_ping(const Message& message) {
  if (message.type != Opcode::Pong) return false;
  auto it = std::find(own_pings_.begin(), own_pings_.end(), message.data);
  if (it == own_pings_.end()) return false;
  // A server may answer only the latest of several pings; the earlier ones are settled too.
  own_pings_.erase(own_pings_.begin(), it + 1);
  return true;
}

void Client::stop_liveness() {
  if (liveness_timer_) g_source_remove(liveness_timer_);
  liveness_timer_ = 0;
  awaiting_answer_ = false;
}

}  // namespace shell::ws
