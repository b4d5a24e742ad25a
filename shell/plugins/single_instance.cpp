/*
 * Keeps one instance per identifier and user. The first start holds the lock and runs a
 * HandoverServer on its main loop, accepting Unix-socket connections from the same user. Each
 * connection gets a HandoverReceiver that reads asynchronously until decode_handover sees a whole
 * message, passes it to the callback, writes a one-byte answer and is then freed by finish. A
 * later start fails to get the lock and calls hand_over instead, which connects with blocking
 * calls, sends the encoded message, waits for the answer and then asks the host to end the
 * process. The server and its receivers share the receivers_ set and the receivers' back-pointers.
 */
#include "shell/plugins/single_instance.hpp"

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <thread>

#include "shell/base/glib_ref.hpp"
#include "shell/base/os_error.hpp"
#include "shell/ipc/plugin_host.hpp"
#include "shell/launch/single_instance_handover.hpp"
#include "shell/platform/instance_lock.hpp"
#include "shell/platform/paths.hpp"
#include "shell/platform/peer_user.hpp"

namespace shell {

namespace {

// How long a second start retries a socket that refuses: the running instance may hold the lock
// and not yet listen, or be replacing a stale socket.
constexpr std::chrono::milliseconds kConnectPatience{3000};
// Pause between connect attempts: within the 3000 ms of patience that allows about 60 attempts.
constexpr std::chrono::milliseconds kConnectRetry{50};
// Upper bound for one asynchronous read; a message may arrive over several reads.
constexpr gsize kReadChunk = 64 * 1024;

// Owns a GError filled by a GLib call and frees it at scope end; text() also works when no error
// was set.
struct GErrorBox {
  GError* error = nullptr;
  ~GErrorBox() {
    if (error) g_error_free(error);
  }
  std::string text() const { return error ? error->message : "unknown error"; }
};

GSocketAddress* unix_address(const std::filesystem::path& path) {
  return g_unix_socket_address_new(path.c_str());
}

// The second start's side: plain blocking calls, since no window or loop exists yet.
ErrorOr<void> hand_over(const std::filesystem::path& socket_path, const HandoverMessage& message,
                        std::chrono::milliseconds limit) {
  GRef<GSocketClient> client(g_socket_client_new());
  // No proxy lookup is wanted for a local socket.
  g_socket_client_set_enable_proxy(client.get(), FALSE);
  // The client timeout is in whole seconds and also bounds reads on the connection: 10000 ms gives
  // 10 s, while 500 ms truncates to 0 and is raised to 1.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  g_socket_client_set_timeout(client.get(), static_cast<guint>(std::max<long long>(1, seconds)));
  GRef<GSocketAddress> address(unix_address(socket_path));

  GRef<GSocketConnection> connection;
  auto give_up = std::chrono::steady_clock::now() + kConnectPatience;
  // Each failed attempt frees its own error; only the last attempt's message is reported once the
  // patience runs out.
  for (;;) {
    GErrorBox error;
    connection.reset(g_socket_client_connect(client.get(), G_SOCKET_CONNECTABLE(address.get()),
                                             nullptr, &error.error));
    if (connection) break;
    if (std::chrono::steady_clock::now() >= give_up) return fail(error.text());
    std::this_thread::sleep_for(kConnectRetry);
  }

  auto bytes = encode_handover(message);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
  GErrorBox write_error;
  if (!g_output_stream_write_all(out, bytes.data(), bytes.size(), nullptr, nullptr,
                                 &write_error.error)) {
    return fail(write_error.text());
  }
  // Wait until the running instance has handled the message. When it is too busy to answer in
  // time the message still waits in its socket: it was delivered.
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection.get()));
  std::uint8_t answer = 0;
  GErrorBox read_error;
  gssize got = g_input_stream_read(in, &answer, 1, nullptr, &read_error.error);
  // A timed-out read still counts as success, because the message was already written into the
  // socket.
  if (got < 0 && g_error_matches(read_error.error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return {};
  if (got < 0) return fail(read_error.text());
  // Zero bytes means the instance closed without answering, which it does for a message it found
  // invalid.
  if (got == 0 || answer != kHandoverAccepted) {
    return fail("the running instance refused the hand-over");
  }
  return {};
}

class HandoverServer;

// One connected sender, read without blocking the main loop.
struct HandoverReceiver {
  // Set to null by the server's destructor; every callback checks it before using the server.
  HandoverServer* server;  // cleared when the server goes first
  GSocketConnection* connection;
  // Cancelled by the receive timeout or by the server's destructor, so a pending read or write
  // finishes with an error and leads to finish.
  GCancellable* cancellable;
  GSource* timeout = nullptr;
  std::vector<std::uint8_t> received;
  // The asynchronous write reads this byte until it completes, so it must live in the receiver and
  // not on the stack.
  std::uint8_t answer = kHandoverAccepted;
};

class HandoverServer {
 public:
  HandoverServer(PluginHost& app, SecondInstanceCallback callback,
                 std::filesystem::path socket_path, std::chrono::milliseconds receive_limit)
      : app_(app),
        callback_(std::move(callback)),
        socket_path_(std::move(socket_path)),
        receive_limit_(receive_limit) {}

  // The service is stopped and its socket file removed first, so no new connections arrive. Live
  // receivers are then detached and cancelled; their pending callbacks free them later on the main
  // context.
  ~HandoverServer() {
    if (service_) {
      g_signal_handlers_disconnect_by_data(service_, this);
      g_socket_service_stop(service_);
      g_socket_listener_close(G_SOCKET_LISTENER(service_));
      g_object_unref(service_);
      ::unlink(socket_path_.c_str());
    }
    for (HandoverReceiver* receiver : receivers_) {
      receiver->server = nullptr;
      g_cancellable_cancel(receiver->cancellable);  // its callback frees it
    }
    if (context_) g_main_context_unref(context_);
  }

  // Listens on the main loop (the thread-default context of the calling thread).
  ErrorOr<void> start() {
    // Only the lock holder gets here, so whatever is at the path was left by a dead instance.
    if (::unlink(socket_path_.c_str()) != 0 && errno != ENOENT) {
      return fail(socket_path_.string() + ": " + os_error_text(errno));
    }
    // Kept so each receiver's timeout runs on the same context as the socket callbacks.
    context_ = g_main_context_ref_thread_default();
    service_ = g_socket_service_new();
    GRef<GSocketAddress> address(unix_address(socket_path_));
    GErrorBox error;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address.get(),
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                       nullptr, &error.error)) {
      return fail(socket_path_.string() + ": " + error.text());
    }
    // Connected with `this` as data, which is what the destructor disconnects by.
    g_signal_connect(service_, "incoming", G_CALLBACK(&HandoverServer::on_incoming), this);
    g_socket_service_start(service_);
    return {};
  }

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                              gpointer data) {
    auto* self = static_cast<HandoverServer*>(data);
    if (!same_user(connection)) return TRUE;  // closed when the service drops its reference
    // The receiver takes its own reference, since the service gives up its reference once this
    // handler returns.
    auto* receiver = new HandoverReceiver{self, G_SOCKET_CONNECTION(g_object_ref(connection)),
                                          g_cancellable_new()};
    self->receivers_.insert(receiver);
    // Fires after receive_limit_ milliseconds (5000 by default) and only cancels; the failed read
    // that results then frees the receiver. The receiver keeps its own reference to the source, so
    // finish can still destroy and unref it after the source removes itself.
    receiver->timeout = g_timeout_source_new(static_cast<guint>(self->receive_limit_.count()));
    g_source_set_callback(
        receiver->timeout,
        [](gpointer data) -> gboolean {
          g_cancellable_cancel(static_cast<HandoverReceiver*>(data)->cancellable);
          return G_SOURCE_REMOVE;
        },
        receiver, nullptr);
    g_source_attach(receiver->timeout, self->context_);
    read_more(receiver);
    return TRUE;
  }

  // Any process of this user may send; nobody else may.
  static bool same_user(GSocketConnection* connection) {
    auto user =
        platform::socket_peer_user(g_socket_get_fd(g_socket_connection_get_socket(connection)));
    // A peer whose user cannot be found is refused as well.
    return user && user.value() == platform::current_user();
  }

  static void read_more(HandoverReceiver* receiver) {
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(receiver->connection));
    g_input_stream_read_bytes_async(in, kReadChunk, G_PRIORITY_DEFAULT, receiver->cancellable,
                                    &HandoverServer::on_read, receiver);
  }

  static void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* receiver = static_cast<HandoverReceiver*>(data);
    GErrorBox error;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error.error);
    // A failed or cancelled read, or a server that has gone, ends this connection without an
    // answer.
    if (!chunk || !receiver->server) {
      if (chunk) g_bytes_unref(chunk);
      return finish(receiver);
    }
    gsize size = 0;
    auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    receiver->received.insert(receiver->received.end(), bytes, bytes + size);
    g_bytes_unref(chunk);
    if (size == 0) return finish(receiver);  // the sender left mid-message

    auto decoded = decode_handover(receiver->received);
    // The bytes read so far stay in `received`, and the next chunk is appended to them.
    if (decoded.status == HandoverStatus::Incomplete) return read_more(receiver);
    if (decoded.status == HandoverStatus::Invalid) return finish(receiver);
    // The message is complete, so the timeout can no longer cancel the answer write that follows.
    g_source_destroy(receiver->timeout);
    receiver->server->deliver(std::move(decoded.message));
    // The callback may have destroyed the server, which clears this pointer; the connection is
    // then closed without an answer.
    if (!receiver->server) return finish(receiver);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(receiver->connection));
    g_output_stream_write_all_async(
        out, &receiver->answer, 1, G_PRIORITY_DEFAULT, receiver->cancellable,
        [](GObject* out, GAsyncResult* result, gpointer data) {
          // The outcome of the write is ignored; the receiver is finished either way.
          g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), result, nullptr, nullptr);
          finish(static_cast<HandoverReceiver*>(data));
        },
        receiver);
  }

  void deliver(HandoverMessage message) {
    // The callback runs inside a GLib callback: nothing may escape it.
    try {
      callback_(app_, std::move(message.arguments),
                std::filesystem::path(message.working_directory));
    } catch (...) {
    }
  }

  // Removal from the set happens only while the server exists, since the destructor has already
  // let go of the set otherwise.
  static void finish(HandoverReceiver* receiver) {
    if (receiver->server) receiver->server->receivers_.erase(receiver);
    g_source_destroy(receiver->timeout);
    g_source_unref(receiver->timeout);
    g_io_stream_close(G_IO_STREAM(receiver->connection), nullptr, nullptr);
    g_object_unref(receiver->connection);
    g_object_unref(receiver->cancellable);
    delete receiver;
  }

  PluginHost& app_;
  SecondInstanceCallback callback_;
  std::filesystem::path socket_path_;
  std::chrono::milliseconds receive_limit_;
  GMainContext* context_ = nullptr;
  GSocketService* service_ = nullptr;
  // Live receivers, so the destructor can detach and cancel each of them.
  std::set<HandoverReceiver*> receivers_;
};

class SingleInstancePlugin final : public Plugin {
 public:
  SingleInstancePlugin(SecondInstanceCallback callback, SingleInstanceOptions options)
      : callback_(std::move(callback)), options_(std::move(options)) {}
  std::string_view name() const override { return "single-instance"; }
  // The plugin has no commands; all of its work happens in initialize.
  bool handle(PluginHost&, CommandInvocation&) override { return false; }

  ErrorOr<InitOutcome> initialize(PluginHost& app) override {
    const std::string& identifier = app.config().identifier;
    // The identifier becomes part of file names, so a '/' would put them in another folder.
    if (identifier.empty() || identifier.find('/') != std::string::npos) {
      return fail("the identifier cannot name a lock: \"" + identifier + "\"");
    }
    std::filesystem::path dir;
    if (options_.runtime_dir) {
      dir = *options_.runtime_dir;
    } else {
      dir = TRY(platform::private_runtime_dir(identifier));
    }
    auto socket_path = dir / (identifier + ".sock");
    // The path and its terminating null must fit in sun_path; on Linux that is 108 bytes, so at
    // most 107 characters.
    if (socket_path.native().size() >= sizeof(sockaddr_un::sun_path)) {
      return fail(socket_path.string() + ": the path is too long for a socket");
    }

    // An empty result means another process holds the lock; errors in trying to take it are
    // returned.
    auto lock = TRY(platform::InstanceLock::try_acquire(dir / (identifier + ".lock")));
    if (lock) {
      // Held for as long as the plugin lives, which keeps later starts on the hand-over path.
      lock_.emplace(std::move(*lock));
      server_ =
          std::make_unique<HandoverServer>(app, callback_, socket_path, options_.receive_limit);
      TRY(server_->start());
      return InitOutcome{};
    }

    // Another instance runs: it gets the arguments, this process ends before any window.
    HandoverMessage message{app.launch().working_directory.string(), app.launch().arguments};
    if (auto sent = hand_over(socket_path, message, options_.handover_limit); !sent) {
      return fail("another instance is running but did not take the arguments: " + sent.error());
    }
    // Asks the host to end this process with code 0 instead of opening a window.
    return InitOutcome{.exit_process = true, .exit_code = 0};
  }

 private:
  SecondInstanceCallback callback_;
  SingleInstanceOptions options_;
  std::optional<platform::InstanceLock> lock_;
  std::unique_ptr<HandoverServer> server_;  // after the lock: closed before the lock is let go
};

}  // namespace

std::unique_ptr<Plugin> make_single_instance_plugin(SecondInstanceCallback callback,
                                                    SingleInstanceOptions options) {
  return std::make_unique<SingleInstancePlugin>(std::move(callback), std::move(options));
}

}  // namespace shell
