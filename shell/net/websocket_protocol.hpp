// The client side of RFC 6455 as plain functions: the URL, the opening handshake, frames and
// messages, and their JSON form on the page side. No I/O here.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/base/json.hpp"
#include "shell/base/result.hpp"

namespace shell::ws {

enum class Opcode : std::uint8_t {
  Continuation = 0x0,
  Text = 0x1,
  Binary = 0x2,
  Close = 0x8,
  Ping = 0x9,
  Pong = 0xA,
};

// One whole message. For Close, `data` is the frame's payload (code and reason, or empty).
struct Message {
  Opcode type = Opcode::Text;
  std::vector<std::uint8_t> data;
  bool operator==(const Message&) const = default;
};

struct Limits {
  // Reassembled; a larger message ends the connection with Close 1009.
  std::size_t max_message = 16u << 20;
  std::size_t max_frame = 16u << 20;
  // A binary message reaches the page as a JSON list of numbers built on the main thread, so it
  // is held to what a real service sends (the platform's sockets send text only).
  std::size_t max_binary_message = 1u << 20;
  // How long our Close waits for the server's answer (or for the socket to take it).
  std::chrono::milliseconds close_timeout{5000};
  // A connection is alive only while it proves it: after `quiet` with nothing received a Ping
  // goes out, and when nothing at all arrives within `answer_deadline` of it, the peer is gone
  // (a dropped network, a server that forgot the connection) and the connection ends.
  std::chrono::milliseconds quiet{20000};
  std::chrono::milliseconds answer_deadline{10000};
  // A probe's deadline: after a network change or a resume from sleep an old connection is
  // likely dead, and the page should learn it in seconds. A live server answers a Ping within
  // milliseconds on any network that carries video, so 1.5 s is ample; with the page's 3 s
  // pause before it connects again, a new connection is up within 5 s of the desktop's word.
  std::chrono::milliseconds probe_deadline{1500};
};

// The close codes this client sends of its own accord (RFC 6455, 7.4.1); the page's own Close
// carries whatever code the page gives.
enum class CloseCode : std::uint16_t {
  GoingAway = 1001,      // the page that held the connection ended
  ProtocolError = 1002,  // the server broke the framing rules
  InvalidData = 1007,    // a text or close reason that is not UTF-8
  TooBig = 1009,         // a frame or message over the limits
};

// A Close frame's payload: the code in network order, then the reason.
std::vector<std::uint8_t> close_payload(CloseCode code, std::string_view reason = {});

struct Url {
  bool tls = false;
  std::string host;  // without brackets
  std::uint16_t port = 0;
  std::string resource;     // path and query, as written ("/" at least)
  std::string host_header;  // host, and the port when it is not the scheme's default
};

using Headers = std::vector<std::pair<std::string, std::string>>;

// ws:// and wss:// only; failures read "URL error: ...".
ErrorOr<Url> parse_url(std::string_view text);

// Header names must be tokens and values free of line breaks: the page cannot add lines of its
// own to the request.
ErrorOr<void> check_headers(const Headers& headers);

std::string make_key(std::span<const std::uint8_t, 16> random);
std::string accept_for(std::string_view key);
std::string upgrade_request(const Url& url, std::string_view key, const Headers& headers);

// `head` is the response up to its empty line. A status other than 101 gives
// "HTTP error: {status} {reason}"; a bad upgrade "WebSocket protocol error: ...".
ErrorOr<void> check_upgrade_response(std::string_view head, std::string_view key);

// A client frame (always masked with `mask`, FIN set).
std::vector<std::uint8_t> encode_frame(Opcode opcode, std::span<const std::uint8_t> payload,
                                       std::array<std::uint8_t, 4> mask);

// Turns the server's bytes into whole messages. A violation gives a text starting with
// "WebSocket protocol error:" or "Space limit exceeded:"; after one the decoder is spent.
class Decoder {
 public:
  explicit Decoder(Limits limits = {}) : limits_(limits) {}
  ErrorOr<void> feed(std::span<const std::uint8_t> bytes, std::vector<Message>& out);
  // After a failed feed: the Close code that tells the server why.
  CloseCode close_code() const { return close_code_; }

 private:
  ErrorOr<void> take_frame(std::vector<Message>& out, bool& progressed);
  Failure failed(CloseCode code, std::string text);
  Failure violation(const std::string& what, CloseCode code = CloseCode::ProtocolError);
  Limits limits_;
  CloseCode close_code_ = CloseCode::ProtocolError;
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;             // first unread byte of buffer_
  std::optional<Opcode> fragmented_;  // the type of a message still being assembled
  std::vector<std::uint8_t> assembled_;
};

// The page's form: {type, data}. Text: the text; Binary, Ping, Pong: an array of byte values;
// Close: {code, reason} or null.
Json to_json(const Message& message);
ErrorOr<Message> from_json(const Json& message);

}  // namespace shell::ws
