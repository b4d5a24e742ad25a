#include "shell/plugins/websocket.hpp"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "shell/app/app.hpp"
#include "shell/net/websocket_client.hpp"
#include "shell/net/websocket_protocol.hpp"
#include "unit/main_loop.hpp"

namespace {

using test_support::spin_main_loop;

using shell::Json;
namespace ws = shell::ws;
using Bytes = std::vector<std::uint8_t>;

// ---- the protocol pieces ----

TEST(WebSocketProtocol, TheAcceptKeyIsTheOneOfTheStandardsExample) {
  EXPECT_EQ(ws::accept_for("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketProtocol, UrlsGiveHostPortAndResource) {
  auto plain = ws::parse_url("ws://127.0.0.1:4000/events/ws/connect?x=1");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain.value().tls);
  EXPECT_EQ(plain.value().port, 4000);
  EXPECT_EQ(plain.value().resource, "/events/ws/connect?x=1");
  EXPECT_EQ(plain.value().host_header, "127.0.0.1:4000");
  auto secure = ws::parse_url("wss://api.example.test");
  ASSERT_TRUE(secure);
  EXPECT_TRUE(secure.value().tls);
  EXPECT_EQ(secure.value().port, 443);
  EXPECT_EQ(secure.value().resource, "/");
  EXPECT_EQ(secure.value().host_header, "api.example.test");
  auto v6 = ws::parse_url("ws://[::1]:81/a");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6.value().host, "::1");
  EXPECT_EQ(v6.value().host_header, "[::1]:81");
  using namespace std::string_literals;
  for (const std::string& bad :
       {"https://example.test/"s, "not a url"s, "ws:///nohost"s, "ws://127.0.0.1:4000/a\0b"s}) {
    auto url = ws::parse_url(bad);
    ASSERT_FALSE(url) << bad;
    EXPECT_TRUE(url.error().starts_with("URL error: ")) << url.error();
  }
}

TEST(WebSocketProtocol, HostsWithControlCharactersOrSpacesAreRefused) {
  // GLib decodes escapes in the host, which would otherwise reach the Host line as they are.
  for (const char* bad : {"wss://h%0d%0aX:1/a", "ws://a%20b/", "ws://a%09b:81/", "ws://a%7Fb/"}) {
    auto url = ws::parse_url(bad);
    ASSERT_FALSE(url) << bad << " gave the host " << url.value().host;
    EXPECT_EQ(url.error(), "URL error: a control character or space in the host name") << bad;
  }
  auto escaped = ws::parse_url("ws://h%2Dx.example/");
  ASSERT_TRUE(escaped);
  EXPECT_EQ(escaped.value().host, "h-x.example");
}

TEST(WebSocketProtocol, HeadersCannotAddLinesToTheRequest) {
  EXPECT_TRUE(ws::check_headers({{"authorization", "Bearer a.b.c"}, {"velmora-from", "x/y"}}));
  EXPECT_FALSE(ws::check_headers({{"x", "a\r\nHost: evil"}}));
  EXPECT_FALSE(ws::check_headers({{"x", std::string("a\0b", 3)}}));
  EXPECT_FALSE(ws::check_headers({{"bad name", "v"}}));
  EXPECT_FALSE(ws::check_headers({{"", "v"}}));
}

Bytes server_frame(std::uint8_t first, const Bytes& payload) {
  Bytes frame{first};
  if (payload.size() < 126) {
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
  } else if (payload.size() <= 0xffff) {
    frame.push_back(126);
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
  } else {
    frame.push_back(127);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<std::uint8_t>(std::uint64_t{payload.size()} >> shift));
    }
  }
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(WebSocketProtocol, TheDecoderAssemblesMessagesWhateverTheChunking) {
  Bytes stream;
  auto add = [&](Bytes b) { stream.insert(stream.end(), b.begin(), b.end()); };
  add(server_frame(0x01, text("he")));  // a fragmented text with a ping in the middle
  add(server_frame(0x89, {7}));
  add(server_frame(0x80, text("llo")));
  add(server_frame(0x82, Bytes(300, 0xAB)));
  add(server_frame(0x88, {0x03, 0xE8, 'o', 'k'}));
  const std::vector<ws::Message> expected = {{ws::Opcode::Ping, {7}},
                                             {ws::Opcode::Text, text("hello")},
                                             {ws::Opcode::Binary, Bytes(300, 0xAB)},
                                             {ws::Opcode::Close, {0x03, 0xE8, 'o', 'k'}}};
  for (std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{7}}) {
    ws::Decoder decoder;
    std::vector<ws::Message> out;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      auto n = std::min(chunk, stream.size() - at);
      ASSERT_TRUE(decoder.feed({stream.data() + at, n}, out));
    }
    EXPECT_EQ(out, expected) << "chunk " << chunk;
  }
}

TEST(WebSocketProtocol, ViolationsAndOversizeAreReportedByKind) {
  struct Case {
    Bytes bytes;
    const char* prefix;
    std::uint16_t close_code;  // what the client tells the server
  };
  Bytes masked{0x81, 0x81, 1, 2, 3, 4, 'x'};
  Bytes huge{0x82, 127, 0, 0, 0, 0, 0x10, 0, 0, 0};  // 256 MiB announced
  Bytes bad_reason{0x03, 0xE8, 0xFF};
  const std::vector<Case> cases = {
      {masked, "WebSocket protocol error:", 1002},
      {{0xC1, 0x00}, "WebSocket protocol error:", 1002},                      // reserved bit
      {{0x83, 0x00}, "WebSocket protocol error:", 1002},                      // unknown opcode
      {{0x09, 0x00}, "WebSocket protocol error:", 1002},                      // fragmented ping
      {{0x80, 0x00}, "WebSocket protocol error:", 1002},                      // nothing to continue
      {server_frame(0x81, {0xC3, 0x28}), "WebSocket protocol error:", 1007},  // bad UTF-8
      {server_frame(0x88, bad_reason), "WebSocket protocol error:", 1007},    // bad close reason
      {server_frame(0x88, {0x03}), "WebSocket protocol error:", 1002},        // one-byte close
      {huge, "Space limit exceeded:", 1009},
  };
  for (const auto& c : cases) {
    ws::Decoder decoder;
    std::vector<ws::Message> out;
    auto fed = decoder.feed(c.bytes, out);
    ASSERT_FALSE(fed) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(fed.error().starts_with(c.prefix)) << fed.error();
    EXPECT_EQ(static_cast<std::uint16_t>(decoder.close_code()), c.close_code) << fed.error();
  }
  ws::Decoder small(ws::Limits{10, 8, 4});
  std::vector<ws::Message> out;
  ASSERT_TRUE(small.feed(server_frame(0x01, text("12345")), out));
  auto over = small.feed(server_frame(0x80, text("678901")), out);
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().starts_with("Space limit exceeded:")) << over.error();
}

TEST(WebSocketProtocol, BinaryMessagesAreCappedAtOneMebibyteTextsAtSixteen) {
  constexpr std::size_t kMiB = 1u << 20;
  const std::string binary_cap =
      "Space limit exceeded: a binary message of more than 1048576 bytes, the most this client "
      "accepts";
  const std::string message_cap = "Space limit exceeded: a message of more than 16777216 bytes";
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"binary of 1 MiB", {server_frame(0x82, Bytes(kMiB, 1))}, ""},
      {"binary one byte over", {server_frame(0x82, Bytes(kMiB + 1, 1))}, binary_cap},
      {"binary over in its continuation",
       {server_frame(0x02, Bytes(kMiB / 2, 1)), server_frame(0x80, Bytes(kMiB / 2 + 1, 1))},
       binary_cap},
      {"text of 2 MiB", {server_frame(0x81, Bytes(2 * kMiB, 'a'))}, ""},
      {"text continued past 1 MiB",
       {server_frame(0x01, Bytes(kMiB, 'a')), server_frame(0x80, Bytes(kMiB, 'a'))},
       ""},
      {"text of 16 MiB in two frames",
       {server_frame(0x01, Bytes(8 * kMiB, 'a')), server_frame(0x80, Bytes(8 * kMiB, 'a'))},
       ""},
      {"text one byte over 16 MiB in two frames",
       {server_frame(0x01, Bytes(8 * kMiB, 'a')), server_frame(0x80, Bytes(8 * kMiB + 1, 'a'))},
       message_cap},
  };
  for (const auto& c : cases) {
    ws::Decoder decoder;
    std::vector<ws::Message> out;
    shell::ErrorOr<void> fed;
    for (const auto& frame : c.frames) {
      fed = decoder.feed(frame, out);
      if (!fed) break;
    }
    EXPECT_EQ(static_cast<bool>(fed), c.error.empty()) << c.name;
    if (c.error.empty()) {
      EXPECT_EQ(out.size(), 1u) << c.name;
    } else {
      EXPECT_EQ(fed.error(), c.error) << c.name;
      EXPECT_EQ(decoder.close_code(), ws::CloseCode::TooBig) << c.name;
      EXPECT_TRUE(out.empty()) << c.name;
    }
  }
}

TEST(WebSocketProtocol, PageMessagesConvertBothWays) {
  const std::vector<Json> forms = {
      {{"type", "Text"}, {"data", "привет"}},
      {{"type", "Binary"}, {"data", {0, 1, 255}}},
      {{"type", "Ping"}, {"data", {1}}},
      {{"type", "Pong"}, {"data", Json::array()}},
      {{"type", "Close"}, {"data", {{"code", 1000}, {"reason", "Disconnected by client"}}}},
      {{"type", "Close"}, {"data", nullptr}},
  };
  for (const auto& form : forms) {
    auto message = ws::from_json(form);
    ASSERT_TRUE(message) << form;
    EXPECT_EQ(ws::to_json(message.value()), form);
  }
  for (Json bad : {Json("text"), Json{{"type", "Text"}, {"data", 5}},
                   Json{{"type", "Binary"}, {"data", {256}}}, Json{{"type", "Frame"}},
                   Json{{"type", "Ping"}, {"data", Json(std::vector<int>(126, 1))}}}) {
    EXPECT_FALSE(ws::from_json(bad)) << bad;
  }
}

// ---- a tiny server on loopback, one connection, driven by a script on its own thread ----

struct Frame {
  std::uint8_t opcode = 0;
  bool fin = false;
  bool masked = false;
  Bytes payload;
};

class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~Peer() {
    if (fd_ >= 0) ::close(fd_);
  }

  std::string read_head() {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::read(fd_, &c, 1) == 1) head += c;
    return head;
  }
  void write(const void* data, std::size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
      auto n = ::write(fd_, p, size);
      if (n <= 0) return;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  void write(std::string_view text) { write(text.data(), text.size()); }
  void write(const Bytes& bytes) { write(bytes.data(), bytes.size()); }

  // Reads the upgrade request and accepts it.
  std::string accept() {
    std::string head = read_head();
    auto at = head.find("Sec-WebSocket-Key: ");
    std::string key = head.substr(at + 19, head.find("\r\n", at) - at - 19);
    write(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        ws::accept_for(key) + "\r\n\r\n");
    return head;
  }

  std::optional<Frame> read_frame() {
    std::uint8_t h[2];
    if (!read_all(h, 2)) return std::nullopt;
    Frame f;
    f.fin = h[0] & 0x80;
    f.opcode = h[0] & 0x0F;
    f.masked = h[1] & 0x80;
    std::uint64_t length = h[1] & 0x7F;
    if (length == 126) {
      std::uint8_t e[2];
      if (!read_all(e, 2)) return std::nullopt;
      length = (e[0] << 8) | e[1];
    } else if (length == 127) {
      std::uint8_t e[8];
      if (!read_all(e, 8)) return std::nullopt;
      length = 0;
      for (auto b : e) length = (length << 8) | b;
    }
    std::uint8_t mask[4] = {};
    if (f.masked && !read_all(mask, 4)) return std::nullopt;
    f.payload.resize(length);
    if (!read_all(f.payload.data(), length)) return std::nullopt;
    for (std::size_t i = 0; i < length; ++i) f.payload[i] ^= mask[i % 4];
    return f;
  }

  Bytes read_bytes(std::size_t n) {
    Bytes bytes(n);
    if (!read_all(bytes.data(), n)) bytes.clear();
    return bytes;
  }

  // Whether the client hung up: the next read finds the end of the stream (not the read limit).
  bool hung_up() {
    std::uint8_t byte;
    auto n = ::read(fd_, &byte, 1);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

  // Reads whatever arrives until the client hangs up; false when it stays connected (the read
  // limit passes first).
  bool hung_up_after_all_it_sent() {
    std::uint8_t chunk[65536];
    for (;;) {
      auto n = ::read(fd_, chunk, sizeof chunk);
      if (n > 0) continue;
      return n == 0 || (n < 0 && errno == ECONNRESET);
    }
  }

  // Ends the server's side of the stream; the client may still write.
  void half_close() { ::shutdown(fd_, SHUT_WR); }

  // Hangs up with a reset instead of an orderly close.
  void reset() {
    linger hard{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  bool read_all(std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      auto got = ::read(fd_, p, n);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  int fd_;
};

class RawServer {
 public:
  // `receive_buffer`, when given, keeps the server's window small, so that a client's large
  // write stays under way until the script reads it.
  explicit RawServer(std::function<void(Peer&)> script, int receive_buffer = 0) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) {
      ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, script = std::move(script)] {
      int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      Peer peer(fd);
      script(peer);
      done_ = true;
    });
  }
  ~RawServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string url(const char* path = "/socket") const {
    return "ws://127.0.0.1:" + std::to_string(port_) + path;
  }
  bool done() const { return done_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// What the page's callbacks received.
class RecordingPage final : public shell::PageSink {
 public:
  void deliver_to_callback(std::int64_t callback_id, const Json& message) override {
    received[callback_id].push_back(message);
  }
  std::map<std::int64_t, std::vector<Json>> received;
};

constexpr std::int64_t kChannel = 4242;

class WebSocketPlugin : public testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<shell::App>(shell::new_app_builder(), shell::CompiledContext{},
                                        shell::LaunchInfo{});
    app_->attach_page(&page_);
    plugin_ = shell::make_websocket_plugin();
  }
  void TearDown() override {
    plugin_.reset();
    // Let GIO hand back what the closed connections still had under way.
    spin_main_loop([] { return false; }, 100);
    app_->attach_page(nullptr);
  }

  // Calls a command and runs the main loop until it answers.
  shell::CommandReply call(const std::string& command, Json args) {
    auto reply = std::make_shared<std::optional<shell::CommandReply>>();
    shell::CommandInvocation c;
    c.command = command;
    c.payload = std::move(args);
    c.reply = shell::ReplyRoute([reply](shell::CommandReply r) { *reply = std::move(r); });
    EXPECT_TRUE(plugin_->handle(*app_, c));
    EXPECT_TRUE(spin_main_loop([&] { return reply->has_value(); })) << command << " did not answer";
    return reply->value_or(shell::CommandReply::failure("no reply"));
  }

  shell::CommandReply connect(const std::string& url, Json headers = Json::array(),
                              std::int64_t on_message = kChannel) {
    return call("connect", {{"url", url},
                            {"onMessage", "__CHANNEL__:" + std::to_string(on_message)},
                            {"config", {{"headers", headers}}}});
  }

  // The channel's messages, checked to carry the indices 0, 1, 2... in order.
  std::vector<Json> channel(std::size_t at_least, std::int64_t id = kChannel) {
    spin_main_loop([&] { return page_.received[id].size() >= at_least; });
    std::vector<Json> messages;
    for (std::size_t i = 0; i < page_.received[id].size(); ++i) {
      const auto& m = page_.received[id][i];
      EXPECT_EQ(m["id"], i);
      messages.push_back(m["message"]);
    }
    return messages;
  }

  // The desktop's monitor says the network changed. The plugin hears the monitor once its watch
  // is set up (asynchronously), so the news is repeated until the page's `listener` has heard it
  // once: that one report probed every connection. False when the page never heard it.
  bool announce_network_change(std::int64_t listener) {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    const auto& told = page_.received[listener];
    return spin_main_loop(
        [&] {
          if (!told.empty()) return true;
          g_signal_emit_by_name(monitor, "network-changed", TRUE);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return false;
        },
        3000);
  }

  RecordingPage page_;
  std::unique_ptr<shell::App> app_;
  std::unique_ptr<shell::Plugin> plugin_;
};

TEST_F(WebSocketPlugin, TheUpgradeCarriesTheGivenHeadersInTheirOrder) {
  std::string head;
  RawServer server([&](Peer& peer) {
    head = peer.accept();
    peer.read_frame();  // until the client goes
  });
  auto reply = connect(server.url("/events/ws/connect?v=2"),
                       Json::array({Json::array({"authorization", "Bearer token.value"}),
                                    Json::array({"velmora-from", "desktop/win/1.3.0"})}));
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_TRUE(reply.value.is_number_unsigned());
  plugin_.reset();  // closes the connection
  spin_main_loop([&] { return server.done(); });
  EXPECT_TRUE(head.starts_with("GET /events/ws/connect?v=2 HTTP/1.1\r\n")) << head;
  auto auth = head.find("\r\nauthorization: Bearer token.value\r\n");
  auto tag = head.find("\r\nvelmora-from: desktop/win/1.3.0\r\n");
  ASSERT_NE(auth, std::string::npos) << head;
  ASSERT_NE(tag, std::string::npos) << head;
  EXPECT_LT(auth, tag);
  EXPECT_NE(head.find("\r\nUpgrade: websocket\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos);
  EXPECT_NE(head.find("\r\nHost: 127.0.0.1:"), std::string::npos);
}

TEST_F(WebSocketPlugin, MessagesOfEveryTypeTravelBothWaysInOrder) {
  std::vector<Frame> from_client;
  std::mutex mutex;
  RawServer server([&](Peer& peer) {
    peer.accept();
    peer.write(server_frame(0x81, text("первый")));
    peer.write(server_frame(0x82, {1, 2, 3}));
    peer.write(server_frame(0x89, {9, 9}));
    peer.write(server_frame(0x8A, {8}));
    peer.write(server_frame(0x01, text("frag")));
    peer.write(server_frame(0x80, text("mented")));
    for (int i = 0; i < 6; ++i) {  // the automatic pong, then the page's five messages
      auto frame = peer.read_frame();
      if (!frame) break;
      std::lock_guard lock(mutex);
      from_client.push_back(*frame);
    }
    peer.write(server_frame(0x88, {0x03, 0xE8}));  // answers the client's close
  });
  auto opened = connect(server.url());
  ASSERT_TRUE(opened.ok) << opened.value;
  Json id = opened.value;

  auto received = channel(5);
  EXPECT_EQ(received, (std::vector<Json>{{{"type", "Text"}, {"data", "первый"}},
                                         {{"type", "Binary"}, {"data", {1, 2, 3}}},
                                         {{"type", "Ping"}, {"data", {9, 9}}},
                                         {{"type", "Pong"}, {"data", {8}}},
                                         {{"type", "Text"}, {"data", "fragmented"}}}));

  for (Json message :
       {Json{{"type", "Text"}, {"data", "hello"}}, Json{{"type", "Binary"}, {"data", {0, 255}}},
        Json{{"type", "Ping"}, {"data", {1}}}, Json{{"type", "Pong"}, {"data", {2}}},
        Json{{"type", "Close"},
             {"data", {{"code", 1000}, {"reason", "Disconnected by client"}}}}}) {
    auto sent = call("send", {{"id", id}, {"message", message}});
    EXPECT_TRUE(sent.ok) << message << ": " << sent.value;
  }
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
  std::lock_guard lock(mutex);
  ASSERT_EQ(from_client.size(), 6u);
  for (const auto& f : from_client) {
    EXPECT_TRUE(f.masked);
    EXPECT_TRUE(f.fin);
  }
  EXPECT_EQ(from_client[0].opcode, 0xA);
  EXPECT_EQ(from_client[0].payload, (Bytes{9, 9}));
  EXPECT_EQ(from_client[1].opcode, 0x1);
  EXPECT_EQ(from_client[1].payload, text("hello"));
  EXPECT_EQ(from_client[2].opcode, 0x2);
  EXPECT_EQ(from_client[2].payload, (Bytes{0, 255}));
  EXPECT_EQ(from_client[3].opcode, 0x9);
  EXPECT_EQ(from_client[4].opcode, 0xA);
  EXPECT_EQ(from_client[5].opcode, 0x8);
  Bytes close{0x03, 0xE8};
  auto reason = text("Disconnected by client");
  close.insert(close.end(), reason.begin(), reason.end());
  EXPECT_EQ(from_client[5].payload, close);

  // The server's answer to the close reaches the page and ends the connection.
  auto all = channel(6);
  EXPECT_EQ(all.back(), (Json{{"type", "Close"}, {"data", {{"code", 1000}, {"reason", ""}}}}));
  auto after = call("send", {{"id", id}, {"message", {{"type", "Text"}, {"data", "late"}}}});
  EXPECT_FALSE(after.ok);
  EXPECT_EQ(after.value, "Connection not found");
}

TEST_F(WebSocketPlugin, AServerCloseIsDeliveredAnsweredAndEndsTheConnection) {
  std::optional<Frame> answer;
  RawServer server([&](Peer& peer) {
    peer.accept();
    Bytes close{0x03, 0xE9};
    auto reason = text("going away");
    close.insert(close.end(), reason.begin(), reason.end());
    peer.write(server_frame(0x88, close));
    answer = peer.read_frame();
  });
  auto opened = connect(server.url());
  ASSERT_TRUE(opened.ok) << opened.value;
  auto received = channel(1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0],
            (Json{{"type", "Close"}, {"data", {{"code", 1001}, {"reason", "going away"}}}}));
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->opcode, 0x8);
  EXPECT_EQ(answer->payload, (Bytes{0x03, 0xE9}));
  auto send = call("send", {{"id", opened.value}, {"message", {{"type", "Text"}, {"data", "x"}}}});
  EXPECT_FALSE(send.ok);
  EXPECT_EQ(send.value, "Connection not found");
}

TEST_F(WebSocketPlugin, SendingToAnUnknownIdFails) {
  auto reply = call("send", {{"id", 77}, {"message", {{"type", "Text"}, {"data", "x"}}}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Connection not found");
}

// A reload of the page: its socket says goodbye and goes.
TEST_F(WebSocketPlugin, AnEndedPagesOpenConnectionIsClosedAndDropped) {
  std::optional<Frame> goodbye;
  bool hung_up = false;
  RawServer server([&](Peer& peer) {
    peer.accept();
    peer.write(server_frame(0x81, text("before")));
    goodbye = peer.read_frame();
    hung_up = peer.hung_up();
  });
  auto opened = connect(server.url());
  ASSERT_TRUE(opened.ok) << opened.value;
  ASSERT_EQ(channel(1).size(), 1u);

  app_->end_page();
  plugin_->page_ended(*app_);
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
  ASSERT_TRUE(goodbye.has_value());
  EXPECT_EQ(goodbye->opcode, 0x8);
  Bytes close{0x03, 0xE9};
  auto reason = text("Page closed");
  close.insert(close.end(), reason.begin(), reason.end());
  EXPECT_EQ(goodbye->payload, close);
  EXPECT_TRUE(hung_up) << "the connection stayed open after the Close";
  spin_main_loop([] { return false; }, 100);
  EXPECT_EQ(page_.received[kChannel].size(), 1u);
  auto send = call("send", {{"id", opened.value}, {"message", {{"type", "Text"}, {"data", "x"}}}});
  EXPECT_EQ(send.value, "Connection not found");
}

// The connection ends (here the server ends its stream) while the page's large message is still
// being written: the page's send is answered all the same, so its promise does not wait forever.
TEST_F(WebSocketPlugin, ASendUnderWayWhenTheConnectionEndsIsAnswered) {
  constexpr std::size_t kBig = 16u << 20;
  std::atomic<bool> over{false};
  RawServer server(
      [&](Peer& peer) {
        peer.accept();
        peer.read_bytes(14);  // the message's head: its write is under way, nothing more is read
        peer.half_close();
        for (int waited = 0; !over && waited < 10000; ++waited) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      4096);
  auto opened = connect(server.url());
  ASSERT_TRUE(opened.ok) << opened.value;
  auto reply = std::make_shared<std::optional<shell::CommandReply>>();
  shell::CommandInvocation c;
  c.command = "send";
  c.payload =
      Json{{"id", opened.value}, {"message", {{"type", "Text"}, {"data", std::string(kBig, 'a')}}}};
  c.reply = shell::ReplyRoute([reply](shell::CommandReply r) { *reply = std::move(r); });
  ASSERT_TRUE(plugin_->handle(*app_, c));
  EXPECT_TRUE(spin_main_loop([&] { return reply->has_value(); }, 5000))
      << "the send was never answered";
  over = true;
  ASSERT_TRUE(reply->has_value());
  EXPECT_FALSE((*reply)->ok);
  EXPECT_EQ((*reply)->value, Json("Trying to work with closed connection"));
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
}

TEST_F(WebSocketPlugin, AnEndedPagesConnectionInItsHandshakeIsDropped) {
  std::atomic<bool> asked{false};
  bool hung_up = false;
  RawServer server([&](Peer& peer) {
    peer.read_head();
    asked = true;
    hung_up = peer.hung_up();  // never answered
  });
  auto answered = std::make_shared<bool>(false);
  shell::CommandInvocation c;
  c.command = "connect";
  c.payload = Json{{"url", server.url()}, {"onMessage", "__CHANNEL__:" + std::to_string(kChannel)}};
  c.reply = shell::ReplyRoute([answered](shell::CommandReply) { *answered = true; });
  ASSERT_TRUE(plugin_->handle(*app_, c));
  ASSERT_TRUE(spin_main_loop([&] { return asked.load(); }));
  plugin_->page_ended(*app_);
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
  EXPECT_TRUE(hung_up);
  spin_main_loop([] { return false; }, 100);
  EXPECT_FALSE(*answered);
}

TEST_F(WebSocketPlugin, ARefusedUpgradeIsAnErrorText) {
  RawServer server([](Peer& peer) {
    peer.read_head();
    peer.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  });
  auto reply = connect(server.url());
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "HTTP error: 403 Forbidden");
  EXPECT_TRUE(page_.received.empty());
}

TEST_F(WebSocketPlugin, AWrongAcceptKeyIsAProtocolError) {
  RawServer server([](Peer& peer) {
    peer.read_head();
    peer.write(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: bm90IHRoZSByaWdodCBrZXk=\r\n\r\n");
  });
  auto reply = connect(server.url());
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.value.get<std::string>().starts_with("WebSocket protocol error:"))
      << reply.value;
}

TEST_F(WebSocketPlugin, ReadFailuresReachTheChannelAsTextsAndEndTheConnection) {
  struct Case {
    std::function<void(Peer&)> misbehave;
    const char* prefix;
    std::optional<std::uint16_t> close_code;  // the Close the server gets before the hang-up
  };
  const std::vector<Case> cases = {
      {[](Peer& p) {
         p.write(Bytes{0x81, 0x81, 1, 2, 3, 4, 'x'});
       },
       "WebSocket protocol error:", 1002},
      {[](Peer& p) {
         p.write(server_frame(0x81, {'o', 0xC3, 0x28}));
       },
       "WebSocket protocol error: a text message is not UTF-8", 1007},
      {[](Peer& p) {
         p.write(Bytes{0x82, 127, 0, 0, 0, 0, 0x10, 0, 0, 0});
       },
       "Space limit exceeded:", 1009},
      {[](Peer& p) {
         p.write(Bytes{0x82, 127, 0, 0, 0, 0, 0, 0x10, 0, 1});  // 1 MiB and a byte announced
       },
       "Space limit exceeded: a binary message of more than 1048576 bytes", 1009},
      {[](Peer& p) {
         p.write(server_frame(0x01, Bytes(8u << 20, 'a')));
         p.write(Bytes{0x80, 127, 0, 0, 0, 0, 0, 0x80, 0, 1});  // 16 MiB and a byte in all
       },
       "Space limit exceeded: a message of more than 16777216 bytes", 1009},
      {[](Peer& p) { p.reset(); }, "IO error:", std::nullopt},
  };
  for (const auto& c : cases) {
    page_.received.clear();
    std::optional<Frame> close;
    bool hung_up = false;
    RawServer server([&](Peer& peer) {
      peer.accept();
      peer.write(server_frame(0x81, text("before")));
      c.misbehave(peer);
      if (c.close_code) {
        close = peer.read_frame();
        hung_up = peer.hung_up();
      }
    });
    auto opened = connect(server.url());
    ASSERT_TRUE(opened.ok) << opened.value;
    auto received = channel(2);
    ASSERT_EQ(received.size(), 2u) << c.prefix;
    EXPECT_EQ(received[0], (Json{{"type", "Text"}, {"data", "before"}}));
    ASSERT_TRUE(received[1].is_string()) << received[1];
    EXPECT_TRUE(received[1].get<std::string>().starts_with(c.prefix)) << received[1];
    auto send =
        call("send", {{"id", opened.value}, {"message", {{"type", "Text"}, {"data", "x"}}}});
    EXPECT_EQ(send.value, "Connection not found");
    ASSERT_TRUE(spin_main_loop([&] { return server.done(); })) << c.prefix;
    if (!c.close_code) continue;
    ASSERT_TRUE(close.has_value()) << c.prefix;
    EXPECT_EQ(close->opcode, 0x8) << c.prefix;
    EXPECT_EQ(close->payload, (Bytes{static_cast<std::uint8_t>(*c.close_code >> 8),
                                     static_cast<std::uint8_t>(*c.close_code)}))
        << c.prefix;
    EXPECT_TRUE(hung_up) << c.prefix;
  }
}

TEST_F(WebSocketPlugin, ConnectFailuresAndBadArgumentsAnswerErrorTexts) {
  // A port nobody listens on.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  int port = ntohs(address.sin_port);
  ::close(fd);
  auto refused = connect("ws://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.value.get<std::string>().starts_with("IO error:")) << refused.value;

  auto url = connect("http://127.0.0.1/");
  EXPECT_EQ(url.value, "URL error: URL scheme not supported");
  auto header =
      connect("ws://127.0.0.1:1/", Json::array({Json::array({"x-injected", "a\r\nb: c"})}));
  EXPECT_FALSE(header.ok);
  EXPECT_EQ(header.value, "invalid value for the header x-injected");
  auto channel = call("connect", {{"url", "ws://127.0.0.1:1/"}, {"onMessage", "nope"}});
  EXPECT_FALSE(channel.ok);
  auto message = call("send", {{"id", 1}, {"message", "text"}});
  EXPECT_FALSE(message.ok);
}

// The client itself, where a test needs its own limits or to send without waiting.
class WebSocketClient : public WebSocketPlugin {
 protected:
  struct Seen {
    std::vector<ws::Message> messages;
    std::vector<std::string> failures;
    bool ended = false;
    std::optional<shell::ErrorOr<void>> opened;
  };

  std::shared_ptr<ws::Client> open(const RawServer& server, ws::Limits limits,
                                   const std::shared_ptr<Seen>& seen) {
    auto url = ws::parse_url(server.url());
    EXPECT_TRUE(url);
    ws::ClientEvents events;
    events.on_message = [seen](const ws::Message& m) { seen->messages.push_back(m); };
    events.on_failure = [seen](const std::string& text) { seen->failures.push_back(text); };
    events.on_end = [seen] { seen->ended = true; };
    auto client = ws::Client::connect(url.value(), {}, limits, std::move(events),
                                      [seen](shell::ErrorOr<void> r) { seen->opened = r; });
    EXPECT_TRUE(spin_main_loop([&] { return seen->opened.has_value(); }));
    EXPECT_TRUE(seen->opened && *seen->opened);
    return client;
  }
};

// Liveness: a server that completes the handshake and then goes silent, or one that answers.
class Liveness : public WebSocketClient {
 protected:
  // Short times, so several deadlines pass in well under a second.
  static ws::Limits quick() {
    ws::Limits limits;
    limits.quiet = std::chrono::milliseconds(60);
    limits.answer_deadline = std::chrono::milliseconds(120);
    limits.probe_deadline = std::chrono::milliseconds(40);
    return limits;
  }

  // Reads nothing and answers nothing, without hanging up, until the test is over.
  static void go_silent(Peer& peer, const std::atomic<bool>& over) {
    peer.accept();
    for (int waited = 0; !over && waited < 10000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Answers every ping until the client's Close, counting them.
  static void answer_pings(Peer& peer, std::atomic<int>& pings) {
    peer.accept();
    while (auto frame = peer.read_frame()) {
      if (frame->opcode == 0x9) {
        ++pings;
        peer.write(server_frame(0x8A, frame->payload));
      } else if (frame->opcode == 0x8) {
        peer.write(server_frame(0x88, frame->payload));
        return;
      }
    }
  }
};

TEST_F(Liveness, ASilentServerIsGivenUpOnceItsDeadlinePasses) {
  std::atomic<bool> over{false};
  RawServer server([&](Peer& peer) { go_silent(peer, over); });
  auto limits = quick();
  auto seen = std::make_shared<Seen>();
  auto started = std::chrono::steady_clock::now();
  auto client = open(server, limits, seen);
  ASSERT_TRUE(spin_main_loop([&] { return seen->ended; }, 3000))
      << "a silent server held the connection";
  auto lasted = std::chrono::steady_clock::now() - started;
  over = true;
  EXPECT_EQ(seen->failures, std::vector<std::string>{"IO error: the server stopped answering"});
  EXPECT_GE(lasted, limits.quiet + limits.answer_deadline);
  std::optional<shell::ErrorOr<void>> sent;
  client->send({ws::Opcode::Text, text("late")}, [&](shell::ErrorOr<void> r) { sent = r; });
  ASSERT_TRUE(sent.has_value());
  EXPECT_FALSE(*sent);
}

TEST_F(Liveness, AServerThatAnswersStaysOpenForManyDeadlinesAndThePageHearsNoneOfIt) {
  std::atomic<int> pings{0};
  RawServer server([&](Peer& peer) { answer_pings(peer, pings); });
  auto limits = quick();
  auto seen = std::make_shared<Seen>();
  auto client = open(server, limits, seen);
  const auto several = 6 * (limits.quiet + limits.answer_deadline);
  spin_main_loop([&] { return seen->ended; }, static_cast<int>(several.count()));
  EXPECT_FALSE(seen->ended);
  EXPECT_TRUE(seen->failures.empty()) << seen->failures.front();
  EXPECT_GE(pings.load(), 3) << "the client did not ask after its quiet time";
  EXPECT_TRUE(seen->messages.empty()) << "the answers to the client's own pings reached the page";
  client->send({ws::Opcode::Close, {0x03, 0xE8}}, nullptr);
  ASSERT_TRUE(spin_main_loop([&] { return seen->ended && server.done(); }));
  EXPECT_TRUE(seen->failures.empty());
}

TEST_F(Liveness, AProbeAsksAtOnceAndGivesUpAfterTheShortDeadline) {
  struct Case {
    bool answers;
    std::vector<std::string> failures;
  };
  for (const auto& c :
       std::vector<Case>{{false, {"IO error: the server stopped answering"}}, {true, {}}}) {
    std::atomic<bool> over{false};
    std::atomic<int> pings{0};
    RawServer server([&](Peer& peer) {
      if (c.answers) {
        answer_pings(peer, pings);
      } else {
        go_silent(peer, over);
      }
    });
    // Quiet and deadline far beyond the test: only the probe can end it in time.
    ws::Limits limits;
    limits.quiet = std::chrono::minutes(1);
    limits.answer_deadline = std::chrono::minutes(1);
    limits.probe_deadline = std::chrono::milliseconds(100);
    auto seen = std::make_shared<Seen>();
    auto client = open(server, limits, seen);
    client->probe();
    client->probe();  // a second event while the first question is out asks nothing more
    spin_main_loop([&] { return seen->ended; }, 1500);
    over = true;
    EXPECT_EQ(seen->ended, !c.answers);
    EXPECT_EQ(seen->failures, c.failures);
    if (!c.answers) continue;
    EXPECT_EQ(pings.load(), 1);
    EXPECT_TRUE(seen->messages.empty());
    client->send({ws::Opcode::Close, {0x03, 0xE8}}, nullptr);
    ASSERT_TRUE(spin_main_loop([&] { return seen->ended && server.done(); }));
  }
}

// A connection that went silent must be given up well within the minute after which the page
// counts a connection as one that lived and starts its reconnection pauses short again:
// otherwise a server that accepts and then never answers would be asked every 3 s for ever.
// Half a minute also keeps the page's events socket, after its 3 s pause, back within 40 s.
TEST(WebSocketLimits, TheDefaultsGiveUpASilentConnectionWithinHalfAMinute) {
  const ws::Limits limits;
  EXPECT_LE(limits.quiet + limits.answer_deadline, std::chrono::seconds(30));
}

// After a network change or a resume the page connects again 3 s after the old connection
// ended; a silent one must end soon enough that the new one is up within 5 s of the event.
TEST(WebSocketLimits, TheDefaultProbeEndsASilentConnectionInTimeForThePagesReconnection) {
  constexpr auto kPagesReconnectionPause = std::chrono::seconds(3);
  EXPECT_LE(kPagesReconnectionPause + ws::Limits{}.probe_deadline, std::chrono::seconds(5));
}

// The probe's own deadline is what ends a silent connection: with the connection's quiet time and
// answer deadline far beyond the test, it ends at all only through the probe, and not before the
// probe's deadline. How long it took is printed, not judged: the machine may be loaded.
TEST_F(Liveness, AProbeWithTheDefaultDeadlineGivesUpOnASilentServerAfterIt) {
  std::atomic<bool> over{false};
  RawServer server([&](Peer& peer) { go_silent(peer, over); });
  auto seen = std::make_shared<Seen>();
  ws::Limits limits;
  limits.quiet = std::chrono::minutes(1);
  limits.answer_deadline = std::chrono::minutes(1);
  auto client = open(server, limits, seen);
  auto probed = std::chrono::steady_clock::now();
  client->probe();
  bool ended = spin_main_loop([&] { return seen->ended; }, 30000);
  auto took = std::chrono::steady_clock::now() - probed;
  over = true;
  ASSERT_TRUE(ended) << "the probe did not end the silent connection";
  EXPECT_EQ(seen->failures, std::vector<std::string>{"IO error: the server stopped answering"});
  EXPECT_GE(took, limits.probe_deadline) << "given up before the probe's deadline";
  std::printf("a silent connection ended %.2f s after the probe\n",
              std::chrono::duration<double>(took).count());
}

TEST_F(Liveness, ThePagesOwnPingIsAnsweredToThePage) {
  std::atomic<int> pings{0};
  RawServer server([&](Peer& peer) { answer_pings(peer, pings); });
  ws::Limits limits;  // no liveness ping of its own within the test
  auto seen = std::make_shared<Seen>();
  auto client = open(server, limits, seen);
  client->send({ws::Opcode::Ping, {1, 2, 3}}, nullptr);
  ASSERT_TRUE(spin_main_loop([&] { return !seen->messages.empty(); }));
  EXPECT_EQ(seen->messages.front(), (ws::Message{ws::Opcode::Pong, {1, 2, 3}}));
  client->send({ws::Opcode::Close, {0x03, 0xE8}}, nullptr);
  ASSERT_TRUE(spin_main_loop([&] { return seen->ended && server.done(); }));
}

TEST_F(WebSocketPlugin, ANetworkChangeProbesEveryOpenConnectionAndTellsThePage) {
  // One deadline for every connection of the plugin: long enough that the answering server's
  // reply makes it whatever the machine's load, so the silent ones take that long to end.
  ws::Limits limits;
  limits.quiet = std::chrono::minutes(1);
  limits.answer_deadline = std::chrono::minutes(1);
  limits.probe_deadline = std::chrono::seconds(2);
  plugin_ = shell::make_websocket_plugin(limits);
  ASSERT_TRUE(plugin_->initialize(*app_));
  constexpr std::int64_t kListener = 9;
  const auto listener_id = app_->events().listen(shell::kNetworkChangedEvent, kListener);
  // Nothing but a probe pings within the minute of quiet, so the answering server counts probes.
  // The count is raised after the answer is written, so the test waits for it.
  std::mutex pings_lock;
  std::condition_variable pings_raised;
  int pings_answered = 0;
  RawServer answering([&](Peer& peer) {
    peer.accept();
    while (auto frame = peer.read_frame()) {
      if (frame->opcode == 0x9) {
        peer.write(server_frame(0x8A, frame->payload));
        std::lock_guard lock(pings_lock);
        ++pings_answered;
        pings_raised.notify_all();
      } else if (frame->opcode == 0x1) {
        peer.write(server_frame(0x81, frame->payload));
      } else {
        break;
      }
    }
  });
  std::atomic<bool> over{false};
  auto silent_script = [&](Peer& peer) {
    peer.accept();
    for (int waited = 0; !over && waited < 10000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  RawServer silent_a(silent_script);
  RawServer silent_b(silent_script);
  // The connections end before their servers, also when an assertion ends the test early.
  struct EndConnections {
    std::unique_ptr<shell::Plugin>& plugin;
    std::atomic<bool>& over;
    ~EndConnections() {
      over = true;
      plugin.reset();
    }
  } end_connections{plugin_, over};
  constexpr std::int64_t kAnswering = kChannel + 1;
  constexpr std::int64_t kSilentA = kChannel + 2;
  constexpr std::int64_t kSilentB = kChannel + 3;
  // The answering one is opened first, so it is probed first: were its question left standing,
  // its deadline would pass before the silent ones' do.
  auto answering_id = connect(answering.url(), Json::array(), kAnswering);
  ASSERT_TRUE(answering_id.ok) << answering_id.value;
  for (auto [server, on_message] :
       {std::pair{&silent_a, kSilentA}, std::pair{&silent_b, kSilentB}}) {
    auto opened = connect(server->url(), Json::array(), on_message);
    ASSERT_TRUE(opened.ok) << opened.value;
  }
  // One report probed every connection, and no later one moves a deadline.
  ASSERT_TRUE(announce_network_change(kListener)) << "the page never heard of the network change";
  const auto& told = page_.received[kListener];
  const Json report{
      {"event", shell::kNetworkChangedEvent}, {"id", listener_id}, {"payload", nullptr}};
  EXPECT_EQ(told, std::vector<Json>{report});
  // Each silent connection ends at its deadline; the test waits far beyond it.
  const std::vector<Json> stopped{"IO error: the server stopped answering"};
  for (auto id : {kSilentA, kSilentB}) {
    spin_main_loop([&] { return !page_.received[id].empty(); }, 20000);
  }
  EXPECT_EQ(channel(1, kSilentA), stopped) << "the first silent connection was not probed";
  EXPECT_EQ(channel(1, kSilentB), stopped) << "the second silent connection was not probed";
  {
    std::unique_lock lock(pings_lock);
    EXPECT_TRUE(pings_raised.wait_for(lock, std::chrono::seconds(20), [&] {
      return pings_answered >= 1;
    })) << "the answering connection was not probed";
  }
  // The one that answered is still open after the same deadline: what the page sends now comes
  // back.
  const Json hello{{"type", "Text"}, {"data", "still here"}};
  auto sent = call("send", {{"id", answering_id.value}, {"message", hello}});
  EXPECT_TRUE(sent.ok) << sent.value;
  EXPECT_EQ(channel(1, kAnswering), std::vector<Json>{hello});
}

TEST_F(WebSocketClient, AnUnansweredCloseEndsTheConnectionAfterItsTimeLimit) {
  std::optional<Frame> close;
  bool hung_up = false;
  RawServer server([&](Peer& peer) {
    peer.accept();
    close = peer.read_frame();
    hung_up = peer.hung_up();  // no answer: the client has to give up on its own
  });
  ws::Limits limits;
  limits.close_timeout = std::chrono::milliseconds(50);
  auto seen = std::make_shared<Seen>();
  auto client = open(server, limits, seen);
  std::optional<shell::ErrorOr<void>> sent;
  Bytes bye{0x03, 0xE8, 'b', 'y', 'e'};
  client->send({ws::Opcode::Close, bye}, [&](shell::ErrorOr<void> r) { sent = r; });
  ASSERT_TRUE(spin_main_loop([&] { return seen->ended; })) << "the connection never ended";
  EXPECT_TRUE(sent && *sent);
  EXPECT_EQ(seen->failures, std::vector<std::string>{"IO error: the closing handshake timed out"});
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
  ASSERT_TRUE(close.has_value());
  EXPECT_EQ(close->opcode, 0x8);
  EXPECT_TRUE(hung_up);
}

// The owner's reference is the client's life: with a read and a large write still under way
// (nothing here reads), letting it go ends the connection at once; neither operation keeps the
// client alive, and nothing answers afterwards, not even the write's own `done`.
TEST_F(WebSocketClient, LettingTheClientGoHangsUpAndNothingAnswersAfterwards) {
  constexpr std::size_t kBig = 16u << 20;
  std::atomic<bool> let_go{false};
  bool hung_up = false;
  RawServer server(
      [&](Peer& peer) {
        peer.accept();
        peer.read_bytes(14);  // the large binary's head: its write is under way
        for (int waited = 0; !let_go && waited < 10000; ++waited) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        hung_up = peer.hung_up_after_all_it_sent();
      },
      4096);
  auto seen = std::make_shared<Seen>();
  auto client = open(server, ws::Limits{}, seen);
  auto answered = std::make_shared<bool>(false);
  client->send({ws::Opcode::Binary, Bytes(kBig, 'b')},
               [answered](shell::ErrorOr<void>) { *answered = true; });
  spin_main_loop([] { return false; }, 100);
  ASSERT_FALSE(*answered) << "the socket took the whole message; nothing was under way";

  std::weak_ptr<ws::Client> watched = client;
  client.reset();
  EXPECT_TRUE(watched.expired()) << "a pending operation kept the client alive";
  let_go = true;
  ASSERT_TRUE(spin_main_loop([&] { return server.done(); }));
  spin_main_loop([] { return false; }, 200);  // what GIO still hands back
  EXPECT_TRUE(hung_up) << "the connection stayed open after its owner let go";
  EXPECT_FALSE(*answered) << "the write answered after its owner let go";
  EXPECT_FALSE(seen->ended);
  EXPECT_TRUE(seen->failures.empty());
  EXPECT_TRUE(seen->messages.empty());
}

TEST_F(WebSocketClient, PingsWhileTheSocketIsFullAreAnsweredByOnePongForTheLatest) {
  constexpr int kPings = 50;
  constexpr std::size_t kBig = 16u << 20;
  std::atomic<bool> read_now{false};
  Bytes big_head;
  std::size_t big_length = 0;
  std::vector<Frame> frames;
  RawServer server(
      [&](Peer& peer) {
        peer.accept();
        // The client's large text is under way (its head is here) and cannot finish while
        // nothing here reads.
        big_head = peer.read_bytes(14);
        for (int i = 0; i < kPings; ++i) {
          peer.write(server_frame(0x89, {static_cast<std::uint8_t>(i)}));
        }
        peer.write(server_frame(0x81, text("pinged")));
        for (int waited = 0; !read_now && waited < 10000; ++waited) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        big_length = peer.read_bytes(kBig).size();
        while (auto frame = peer.read_frame()) {
          frames.push_back(std::move(*frame));
          if (frames.back().opcode == 0x8) break;
        }
        peer.write(server_frame(0x88, {0x03, 0xE8}));
      },
      4096);
  auto seen = std::make_shared<Seen>();
  auto client = open(server, ws::Limits{}, seen);
  std::optional<shell::ErrorOr<void>> big_sent;
  ws::Message big{ws::Opcode::Text, Bytes(kBig, 'a')};
  client->send(big, [&](shell::ErrorOr<void> r) { big_sent = r; });
  ASSERT_TRUE(spin_main_loop(
      [&] { return !seen->messages.empty() && seen->messages.back().type == ws::Opcode::Text; }));
  EXPECT_FALSE(big_sent.has_value()) << "the socket took the whole text; nothing was held";
  read_now = true;
  ASSERT_TRUE(spin_main_loop([&] { return big_sent.has_value(); }));
  EXPECT_TRUE(*big_sent);
  client->send({ws::Opcode::Close, {0x03, 0xE8}}, nullptr);
  ASSERT_TRUE(spin_main_loop([&] { return seen->ended && server.done(); }));
  ASSERT_EQ(big_head.size(), 14u);
  EXPECT_EQ(big_head[0], 0x81);  // the text, its whole length in the 64-bit form
  EXPECT_EQ(big_length, kBig);
  ASSERT_FALSE(frames.empty());
  std::vector<Bytes> pongs;
  for (const auto& f : frames) {
    if (f.opcode == 0xA) pongs.push_back(f.payload);
  }
  EXPECT_EQ(pongs, std::vector<Bytes>{Bytes{kPings - 1}});
  EXPECT_EQ(frames.back().opcode, 0x8);
}

// Attempts under way when the network changes or the machine wakes: one whose server took the
// upgrade request and never answers it, one whose server never speaks TLS. Each would wait out
// the 30 s handshake limit; both end at once with the given-up text, and the page hears why.
TEST_F(WebSocketPlugin, ANetworkChangeEndsEveryAttemptStillConnecting) {
  ASSERT_TRUE(plugin_->initialize(*app_));
  constexpr std::int64_t kListener = 9;
  app_->events().listen(shell::kNetworkChangedEvent, kListener);
  std::atomic<int> asked{0};
  std::atomic<bool> upgrade_hung_up{false};
  std::atomic<bool> tls_hung_up{false};
  RawServer silent_upgrade([&](Peer& peer) {
    peer.read_head();
    ++asked;
    upgrade_hung_up = peer.hung_up();
  });
  RawServer silent_tls([&](Peer& peer) {
    peer.read_bytes(1);  // the start of the TLS greeting
    ++asked;
    bool gone = false;
    for (int read = 0; read < 4096 && !gone; ++read) gone = peer.hung_up();
    tls_hung_up = gone;
  });
  std::map<std::string, std::optional<shell::CommandReply>> replies;
  for (const auto& url : {silent_upgrade.url(), "wss" + silent_tls.url().substr(2)}) {
    shell::CommandInvocation c;
    c.command = "connect";
    c.payload = Json{{"url", url}, {"onMessage", "__CHANNEL__:" + std::to_string(kChannel)}};
    c.reply = shell::ReplyRoute([&replies, url](shell::CommandReply r) { replies[url] = r; });
    ASSERT_TRUE(plugin_->handle(*app_, c));
  }
  ASSERT_TRUE(spin_main_loop([&] { return asked == 2; }));
  ASSERT_TRUE(announce_network_change(kListener)) << "the page never heard of the network change";
  // Far below the handshake's own 30 s limit.
  ASSERT_TRUE(spin_main_loop([&] { return replies.size() == 2; }, 3000))
      << "an attempt still waits after the network change";
  for (const auto& [url, reply] : replies) {
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok) << url;
    EXPECT_EQ(reply->value, Json(std::string(ws::Client::kGivenUpText))) << url;
  }
  ASSERT_TRUE(spin_main_loop([&] { return silent_upgrade.done() && silent_tls.done(); }));
  EXPECT_TRUE(upgrade_hung_up) << "the upgrade's connection was left open";
  EXPECT_TRUE(tls_hung_up) << "the TLS connection was left open";
  EXPECT_TRUE(page_.received[kChannel].empty()) << "an ended attempt delivered on its channel";
}

}  // namespace
