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

constexpr std::string_view kClosedText = "Trying to work with closed connection";

}  // namespace

// One GIO operation under way. It owns what GIO reads into or writes from, so that memory
// outlives the operation whatever becomes of the client, and it reaches the client only through
// a weak reference: an operation that returns after its owner let go finds nobody to call.
struct Client::Operation {
  std::weak_ptr<Client> client;
  std::shared_ptr<std::vector<std::uint8_t>> buffer;  // a read's
  Write write;                                        // a write's
};

namespace {

// The client of a returning operation, held for the callback's length, or null when its owner
// let go; the operation's error is freed then.
template <typename Op>
std::shared_ptr<Client> reach(const Op& op, GError*& error) {
  auto client = op.client.lock();
  if (!client) g_clear_error(&error);
  return client;
}

}  // namespace

Client::Client(Limits limits, ClientEvents events, Opened opened)
    : limits_(limits),
      events_(std::move(events)),
      opened_(std::move(opened)),
      cancellable_(g_cancellable_new()),
      read_buffer_(std::make_shared<std::vector<std::uint8_t>>(kReadChunk)),
      decoder_(limits) {}

Client::~Client() { abort(); }

void Client::set_state(State next) {
  // The moves a connection can make; anything else is a fault in this file.
  auto allowed = [this, next] {
    switch (state_) {
      case State::Connecting:
        return next == State::Open || next == State::Ended || next == State::Dropped;
      case State::Open:
        return next != State::Connecting && next != State::Open;
      case State::Closing:
      case State::Finishing:
        return next == State::Ended || next == State::Dropped;
      case State::Ended:
        return next == State::Dropped;
      case State::Dropped:
        return false;
    }
    return false;
  };
  if (!allowed()) {
    g_critical("websocket: no move from state %d to %d", static_cast<int>(state_),
               static_cast<int>(next));
  }
  state_ = next;
}

std::shared_ptr<Client> Client::connect(const Url& url, const Headers& headers, Limits limits,
                                        ClientEvents events, Opened opened) {
  std::shared_ptr<Client> client(new Client(limits, std::move(events), std::move(opened)));
  std::array<std::uint8_t, 16> nonce{};
  randombytes_buf(nonce.data(), nonce.size());
  client->key_ = make_key(nonce);
  std::string request = upgrade_request(url, client->key_, headers);
  client->request_.assign(request.begin(), request.end());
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
        auto keep = client->shared_from_this();
        client->handshake_failed("IO error: the connection timed out");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_socket_client_connect_async(socket_client_.get(), address.get(), cancellable_.get(),
                                &Client::on_connected, new Operation{weak_from_this(), {}, {}});
}

void Client::handshake_failed(std::string text) {
  if (watchdog_) {
    g_source_remove(watchdog_);
    watchdog_ = 0;
  }
  set_state(State::Ended);
  g_cancellable_cancel(cancellable_.get());
  if (connection_)
    g_io_stream_close_async(G_IO_STREAM(connection_.get()), G_PRIORITY_DEFAULT, nullptr, nullptr,
                            nullptr);
  auto opened = std::move(opened_);
  if (opened) opened(fail(std::move(text)));
}

void Client::on_connected(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Operation> op(static_cast<Operation*>(data));
  GError* error = nullptr;
  GRef<GSocketConnection> connection(
      g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error));
  auto self = reach(*op, error);
  if (!self) return;
  // An attempt given up, timed out or dropped has already answered.
  if (self->state_ != State::Connecting) {
    g_clear_error(&error);
    return;
  }
  if (!connection) {
    self->handshake_failed(take_error_text(error));
    return;
  }
  keep_alive(connection.get());
  self->connection_ = std::move(connection);
  auto* request = op.release();  // before its bytes are read: arguments have no order
  request->write.bytes = std::move(self->request_);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(self->connection_.get()));
  g_output_stream_write_all_async(out, request->write.bytes.data(), request->write.bytes.size(),
                                  G_PRIORITY_DEFAULT, self->cancellable_.get(),
                                  &Client::on_request_written, request);
}

void Client::on_request_written(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Operation> op(static_cast<Operation*>(data));
  GError* error = nullptr;
  bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
  auto self = reach(*op, error);
  if (!self) return;
  if (self->state_ != State::Connecting) {
    g_clear_error(&error);
    return;
  }
  if (!ok) {
    self->handshake_failed(take_error_text(error));
    return;
  }
  self->read(&Client::on_head_read);
}

void Client::read(GAsyncReadyCallback callback) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection_.get()));
  g_input_stream_read_async(in, read_buffer_->data(), read_buffer_->size(), G_PRIORITY_DEFAULT,
                            cancellable_.get(), callback,
                            new Operation{weak_from_this(), read_buffer_, {}});
}

void Client::on_head_read(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Operation> op(static_cast<Operation*>(data));
  GError* error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  auto self = reach(*op, error);
  if (!self) return;
  if (self->state_ != State::Connecting) {
    g_clear_error(&error);
    return;
  }
  if (n < 0) {
    self->handshake_failed(take_error_text(error));
    return;
  }
  if (n == 0) {
    self->handshake_failed(
        "WebSocket protocol error: the server closed the connection during the "
        "handshake");
    return;
  }
  const std::size_t before = self->head_.size();
  self->head_.append(reinterpret_cast<const char*>(op->buffer->data()),
                     static_cast<std::size_t>(n));
  auto end = self->head_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
  if (end == std::string::npos) {
    if (self->head_.size() > kMaxHead) {
      self->handshake_failed("WebSocket protocol error: the server's answer is too long");
      return;
    }
    self->read(&Client::on_head_read);
    return;
  }
  std::string head = self->head_.substr(0, end + 2);
  std::string rest = self->head_.substr(end + 4);
  self->head_.clear();
  if (auto checked = check_upgrade_response(head, self->key_); !checked) {
    self->handshake_failed(checked.error());
    return;
  }
  if (self->watchdog_) {
    g_source_remove(self->watchdog_);
    self->watchdog_ = 0;
  }
  self->set_state(State::Open);
  self->last_heard_ = std::chrono::steady_clock::now();
  self->arm_quiet_timer(self->limits_.quiet);
  auto opened = std::move(self->opened_);
  if (opened) opened({});
  if (!self->delivering()) return;
  // Frames that came with the answer come first.
  self->take({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()});
  if (self->delivering()) self->read(&Client::on_frames_read);
}

void Client::on_frames_read(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Operation> op(static_cast<Operation*>(data));
  GError* error = nullptr;
  gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  auto self = reach(*op, error);
  if (!self) return;
  if (!self->live()) {
    g_clear_error(&error);
    return;
  }
  if (n < 0) {
    self->fail_connection(take_error_text(error));
    return;
  }
  if (n == 0) {
    self->fail_connection(
        "WebSocket protocol error: the connection was closed without a closing handshake");
    return;
  }
  self->heard();
  self->take({op->buffer->data(), static_cast<std::size_t>(n)});
  if (self->delivering()) self->read(&Client::on_frames_read);
}

void Client::take(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::vector<Message> messages;
  auto decoded = decoder_.feed(bytes, messages);
  for (const auto& message : messages) {
    if (!delivering()) return;
    incoming(message);
  }
  if (!decoded && delivering()) {
    fail_connection(decoded.error(), decoder_.close_code());
  }
}

void Client::incoming(const Message& message) {
  if (answers_own_ping(message)) return;
  if (events_.on_message) events_.on_message(message);
  if (message.type == Opcode::Ping && state_ == State::Open) {
    queue_pong(message.data);
  } else if (message.type == Opcode::Close && state_ == State::Closing) {
    end();
  } else if (message.type == Opcode::Close && state_ == State::Open) {
    // Answer with the same code, as the closing handshake asks, then hang up.
    std::vector<std::uint8_t> code(
        message.data.begin(), message.data.begin() + std::min<std::size_t>(2, message.data.size()));
    queue_close({encode_frame(Opcode::Close, code, random_mask()), nullptr, true},
                State::Finishing);
    // For the page the connection is over now; the answer still goes out.
    tell_page_end();
  }
}

void Client::send(const Message& message, std::function<void(ErrorOr<void>)> done) {
  if (state_ != State::Open) {
    if (done) done(fail(std::string(kClosedText)));
    return;
  }
  Write write{encode_frame(message.type, message.data, random_mask()), std::move(done), false};
  if (message.type == Opcode::Close) {
    queue_close(std::move(write), State::Closing);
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
  auto waiting =
      std::find_if(writes_.begin(), writes_.end(), [](const Write& write) { return write.pong; });
  if (waiting != writes_.end()) {
    waiting->bytes = std::move(frame);
    return;
  }
  queue({std::move(frame), nullptr, false, true});
}

void Client::queue_close(Write close, State next) {
  set_state(next);
  // From here on the close timer decides how long the server has.
  stop_liveness();
  queue(std::move(close));
  if (close_timer_ || !live()) return;
  // A server that never answers, or never reads, must not hold the connection open.
  close_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(limits_.close_timeout.count()),
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->close_timer_ = 0;
        auto keep = client->shared_from_this();
        client->fail_connection("IO error: the closing handshake timed out");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Client::drop_waiting_writes() {
  // The write under way is its operation's; it answers when GIO gives it back.
  std::deque<Write> waiting;
  waiting.swap(writes_);
  for (auto& write : waiting) {
    if (write.done) write.done(fail(std::string(kClosedText)));
  }
}

void Client::pump() {
  if (writing_ || writes_.empty() || !live()) return;
  writing_ = true;
  auto* op = new Operation{weak_from_this(), {}, std::move(writes_.front())};
  writes_.pop_front();
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection_.get()));
  g_output_stream_write_all_async(out, op->write.bytes.data(), op->write.bytes.size(),
                                  G_PRIORITY_DEFAULT, cancellable_.get(), &Client::on_written, op);
}

void Client::on_written(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<Operation> op(static_cast<Operation*>(data));
  GError* error = nullptr;
  bool ok = g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
  auto self = reach(*op, error);
  if (!self) return;
  self->writing_ = false;
  if (self->state_ == State::Dropped) {
    g_clear_error(&error);
    return;
  }
  Write& write = op->write;
  if (!ok) {
    std::string cause = take_error_text(error);
    std::string text = self->live() ? cause : std::string(kClosedText);
    if (write.done) write.done(fail(text));
    self->fail_connection(text);
  } else {
    if (write.done) write.done({});
    if (write.then_end) {
      self->end();
    } else {
      self->pump();
    }
  }
  self->tell_closed();
}

void Client::fail_connection(const std::string& text, std::optional<CloseCode> close_code) {
  if (!live()) return;
  auto keep = shared_from_this();
  if (events_.on_failure) events_.on_failure(text);
  if (!live()) return;
  if (!close_code || state_ != State::Open) {
    end();
    return;
  }
  // Tell the server why before hanging up (RFC 6455, 7.1.7); nothing else goes out after it.
  drop_waiting_writes();
  if (!live()) return;  // an answered write's owner let go
  queue_close(
      {encode_frame(Opcode::Close, close_payload(*close_code), random_mask()), nullptr, true},
      State::Finishing);
  tell_page_end();
}

void Client::end() {
  if (!live()) return;
  auto keep = shared_from_this();
  const bool page_told = state_ == State::Finishing;
  set_state(State::Ended);
  if (close_timer_) {
    g_source_remove(close_timer_);
    close_timer_ = 0;
  }
  stop_liveness();
  drop_waiting_writes();
  g_cancellable_cancel(cancellable_.get());
  if (connection_) {
    g_io_stream_close_async(G_IO_STREAM(connection_.get()), G_PRIORITY_DEFAULT, nullptr, nullptr,
                            nullptr);
  }
  if (!page_told) tell_page_end();
  auto on_closed = std::move(events_.on_closed);
  events_ = {};
  events_.on_closed = std::move(on_closed);
  tell_closed();
}

void Client::tell_closed() {
  // A write still under way answers its `done` when GIO gives it back, and its owner may not let
  // the client go before that: on_written tells it then.
  if (state_ != State::Ended || writing_) return;
  auto on_closed = std::move(events_.on_closed);
  events_.on_closed = nullptr;
  if (on_closed) on_closed();
}

void Client::tell_page_end() {
  stop_liveness();
  auto on_end = std::move(events_.on_end);
  events_.on_end = nullptr;
  events_.on_message = nullptr;
  events_.on_failure = nullptr;
  if (on_end) on_end();
}

void Client::give_up_connecting() {
  if (state_ != State::Connecting) return;
  auto keep = shared_from_this();
  handshake_failed(std::string(kGivenUpText));
}

void Client::abort() {
  if (state_ == State::Dropped) return;
  set_state(State::Dropped);
  events_ = {};
  opened_ = nullptr;
  writes_.clear();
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
  if (!answer_due_) return;  // the quiet timer sees the new time when it fires
  answer_due_.reset();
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
  writes_.push_front({encode_frame(Opcode::Ping, payload, random_mask()), nullptr, false, false});
  pump();
  answer_due_ = std::chrono::steady_clock::now() + deadline;
  if (liveness_timer_) g_source_remove(liveness_timer_);
  liveness_timer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, milliseconds(deadline),
      [](gpointer data) -> gboolean {
        auto* client = static_cast<Client*>(data);
        client->liveness_timer_ = 0;
        client->answer_due_.reset();
        auto keep = client->shared_from_this();
        client->fail_connection("IO error: the server stopped answering");
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void Client::probe() {
  if (state_ != State::Open) return;
  // A question already out that is due sooner keeps its deadline.
  if (answer_due_ && *answer_due_ <= std::chrono::steady_clock::now() + limits_.probe_deadline) {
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
  answer_due_.reset();
}

}  // namespace shell::ws
