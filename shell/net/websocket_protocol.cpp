#include "shell/net/websocket_protocol.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "shell/base/utf8.hpp"

namespace shell::ws {

namespace {

// The fixed text appended to the client's key before hashing; accept_for must match the server's
// computation byte for byte.
constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

Failure protocol_error(const std::string& what) {
  return fail("WebSocket protocol error: " + what);
}

// HTTP token characters for header names; any byte of 0x80 or above fails.
bool is_token_char(unsigned char c) {
  return std::isalnum(c) ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Strips only spaces and tabs, the whitespace HTTP allows around header values: " websocket\t"
// gives "websocket".
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Copies GLib's allocated text into a std::string and frees the original.
std::string base64(std::span<const std::uint8_t> bytes) {
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace

ErrorOr<Url> parse_url(std::string_view text) {
  // GLib would read the text only up to a NUL character.
  if (text.find('\0') != std::string_view::npos)
    return fail("URL error: a NUL character in the URL");
  std::string owned(text);
  GError* error = nullptr;
  // With G_URI_FLAGS_ENCODED the path and query keep their percent escapes, so they reach the
  // request line as written.
  GUri* uri = g_uri_parse(owned.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    std::string why = error->message;
    g_error_free(error);
    return fail("URL error: " + why);
  }
  Url url;
  std::string scheme = lower(g_uri_get_scheme(uri));
  // A URL without an authority has no host; the empty text is rejected below.
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  // The port is -1 when the URL names none; only a positive port is kept, otherwise the scheme's
  // default is used.
  int port = g_uri_get_port(uri);
  std::string path = g_uri_get_path(uri);
  std::optional<std::string> query;
  if (g_uri_get_query(uri)) query = g_uri_get_query(uri);
  // Every part was copied out above, so the GUri can be released before the checks.
  g_uri_unref(uri);
  if (scheme != "ws" && scheme != "wss") return fail("URL error: URL scheme not supported");
  if (host.empty()) return fail("URL error: no host name in the URL");
  // GLib decodes percent escapes in the host; what it gives goes into the request's Host line.
  if (std::any_of(host.begin(), host.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
      })) {
    return fail("URL error: a control character or space in the host name");
  }
  url.tls = scheme == "wss";
  url.host = host;
  const int default_port = url.tls ? 443 : 80;
  url.port = static_cast<std::uint16_t>(port > 0 ? port : default_port);
  // The fragment is never read, so it never reaches the server; an empty path becomes "/", and the
  // query follows after "?".
  url.resource = path.empty() ? "/" : path;
  if (query) url.resource += "?" + *query;
  // A host containing ':' can only be an IPv6 literal, which the Host line needs in brackets.
  bool ipv6 = url.host.find(':') != std::string::npos;
  url.host_header = ipv6 ? "[" + url.host + "]" : url.host;
  if (url.port != default_port) url.host_header += ":" + std::to_string(url.port);
  return url;
}

// upgrade_request copies names and values as they are, so a page's headers go through this first.
// A CR or LF in a value would begin a new header line. The explicit length 3 keeps the NUL in the
// set of rejected bytes. The first bad header is reported; an empty list passes.
ErrorOr<void> check_headers(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return is_token_char(static_cast<unsigned char>(c));
        })) {
      return fail("invalid header name: " + name);
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return fail("invalid value for the header " + name);
    }
  }
  return {};
}

// 16 random bytes give a 24-character base64 key.
std::string make_key(std::span<const std::uint8_t, 16> random) { return base64(random); }

// SHA-1 of the key followed by kGuid, in base64 (28 characters); the server must answer with
// exactly this.
std::string accept_for(std::string_view key) {
  std::string input = std::string(key) + kGuid;
  GChecksum* sha1 = g_checksum_new(G_CHECKSUM_SHA1);
  g_checksum_update(sha1, reinterpret_cast<const guchar*>(input.data()),
                    static_cast<gssize>(input.size()));
  std::array<std::uint8_t, 20> digest{};
  gsize length = digest.size();
  g_checksum_get_digest(sha1, digest.data(), &length);
  g_checksum_free(sha1);
  return base64(digest);
}

// Fixed upgrade lines come first, then the caller's headers, then the empty line that ends the
// head.
std::string upgrade_request(const Url& url, std::string_view key, const Headers& headers) {
  std::string request = "GET " + url.resource + " HTTP/1.1\r\n";
  request += "Host: " + url.host_header + "\r\n";
  request += "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n";
  request += "Sec-WebSocket-Key: " + std::string(key) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  return request + "\r\n";
}

// `head` holds the status line and header lines, with no blank line after them. "HTTP/1.1 404 Not
// Found" yields "HTTP error: 404 Not Found"; only code 101 goes on to the header checks.
ErrorOr<void> check_upgrade_response(std::string_view head, std::string_view key) {
  auto line_end = head.find("\r\n");
  std::string_view status_line = head.substr(0, line_end);
  // "HTTP/1.1 101 Switching Protocols"
  auto first_space = status_line.find(' ');
  if (!status_line.starts_with("HTTP/") || first_space == std::string_view::npos) {
    return protocol_error("the server's answer is not HTTP");
  }
  std::string_view rest = status_line.substr(first_space + 1);
  auto second_space = rest.find(' ');
  std::string_view code = rest.substr(0, second_space);
  std::string_view reason =
      second_space == std::string_view::npos ? "" : rest.substr(second_space + 1);
  if (code != "101") return fail("HTTP error: " + std::string(code) + " " + std::string(reason));

  std::optional<std::string> upgrade, connection, accept;
  // With no CRLF there are no header lines, so the Upgrade check below fails.
  std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
  while (at < head.size()) {
    auto end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at, end - at);
    at = end + 2;
    auto colon = line.find(':');
    // Lines without a colon are skipped; names compare case-insensitively, and for Upgrade or
    // Sec-WebSocket-Accept the last value given wins.
    if (colon == std::string_view::npos) continue;
    std::string name = lower(trim(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (name == "upgrade") upgrade = value;
    // Repeated Connection headers are joined with commas, so the token may sit in any of them.
    if (name == "connection") connection = connection ? *connection + "," + value : value;
    if (name == "sec-websocket-accept") accept = value;
  }
  if (!upgrade || lower(*upgrade) != "websocket") {
    return protocol_error("the server did not upgrade the connection to WebSocket");
  }
  bool has_upgrade_token = false;
  if (connection) {
    std::string tokens = lower(*connection);
    std::size_t start = 0;
    // `<=` also visits the empty token after a trailing comma. "keep-alive, Upgrade" yields
    // "keep-alive" and "upgrade".
    while (start <= tokens.size()) {
      auto comma = tokens.find(',', start);
      if (comma == std::string::npos) comma = tokens.size();
      if (trim(std::string_view(tokens).substr(start, comma - start)) == "upgrade") {
        has_upgrade_token = true;
      }
      start = comma + 1;
    }
  }
  if (!has_upgrade_token) return protocol_error("the server's Connection header lacks Upgrade");
  // Base64 text is case-sensitive, so the comparison is exact.
  if (!accept || *accept != accept_for(key)) {
    return protocol_error("the server's Sec-WebSocket-Accept does not match the key");
  }
  return {};
}

// FIN is always set, so each message is one frame, and the mask bit is always set. Lengths under
// 126 fit in the second byte. Up to 65535 use 126 plus two big-endian bytes: 300 gives 0xFE 0x01
// 0x2C. Larger lengths use 127 plus eight bytes. The reserve of 14 covers the largest header with
// its 4 mask bytes.
std::vector<std::uint8_t> encode_frame(Opcode opcode, std::span<const std::uint8_t> payload,
                                       std::array<std::uint8_t, 4> mask) {
  std::vector<std::uint8_t> frame;
  frame.reserve(payload.size() + 14);
  frame.push_back(static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(opcode)));
  const std::size_t n = payload.size();
  if (n < 126) {
    frame.push_back(static_cast<std::uint8_t>(0x80 | n));
  } else if (n <= 0xFFFF) {
    frame.push_back(0x80 | 126);
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n));
  } else {
    frame.push_back(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> shift));
    }
  }
  frame.insert(frame.end(), mask.begin(), mask.end());
  // The payload is XORed with the mask, whose 4 bytes repeat: byte 5 uses mask[1].
  for (std::size_t i = 0; i < n; ++i) frame.push_back(payload[i] ^ mask[i % 4]);
  return frame;
}

namespace {
bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  return shell::is_valid_utf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
}  // namespace

// Frames are taken until one is incomplete or an error stops the loop. Messages decoded before the
// error stay in `out`. The consumed prefix is erased only once it is at least half the buffer:
// with 100 bytes and start_ 60 it goes, with start_ 40 it stays, so bytes are not shifted on every
// frame.
ErrorOr<void> Decoder::feed(std::span<const std::uint8_t> bytes, std::vector<Message>& out) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  for (bool progressed = true; progressed;) {
    progressed = false;
    if (auto taken = take_frame(out, progressed); !taken) return taken;
  }
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  return {};
}

// The code goes first, big-endian (1000 gives 0x03 0xE8), then the reason's bytes; the reason's
// length is not checked here.
std::vector<std::uint8_t> close_payload(CloseCode code, std::string_view reason) {
  const auto value = static_cast<std::uint16_t>(code);
  std::vector<std::uint8_t> payload(2 + reason.size());
  payload[0] = static_cast<std::uint8_t>(value >> 8);
  payload[1] = static_cast<std::uint8_t>(value);
  std::copy(reason.begin(), reason.end(), payload.begin() + 2);
  return payload;
}

// Keeps the code for the Close the client sends, read back through close_code().
Failure Decoder::failed(CloseCode code, std::string text) {
  close_code_ = code;
  return fail(std::move(text));
}

Failure Decoder::violation(const std::string& what, CloseCode code) {
  close_code_ = code;
  return protocol_error(what);
}

// A frame whose header or payload is not yet all buffered returns success with `progressed` still
// false. start_ moves only after a whole frame is handled, so the next feed starts at the same
// frame.
ErrorOr<void> Decoder::take_frame(std::vector<Message>& out, bool& progressed) {
  const std::size_t available = buffer_.size() - start_;
  if (available < 2) return {};
  const std::uint8_t* b = buffer_.data() + start_;
  const bool fin = b[0] & 0x80;
  // No extension is negotiated, so any reserved bit set is a violation.
  if (b[0] & 0x70) return violation("reserved bits are set in a frame");
  const auto raw_opcode = static_cast<std::uint8_t>(b[0] & 0x0F);
  // Frames from a server must be unmasked.
  if (b[1] & 0x80) return violation("the server sent a masked frame");
  std::uint64_t length = b[1] & 0x7F;
  std::size_t header = 2;
  if (length == 126) {
    if (available < 4) return {};
    length = (std::uint64_t{b[2]} << 8) | b[3];
    header = 4;
  } else if (length == 127) {
    if (available < 10) return {};
    length = 0;
    for (int i = 0; i < 8; ++i) length = (length << 8) | b[2 + i];
    // A 64-bit length must leave its top bit clear.
    if (length >> 63) return violation("a frame's length has its top bit set");
    header = 10;
  }
  // Opcodes 0x8 to 0xF are control frames; of these only Close, Ping and Pong pass the switch.
  const bool control = raw_opcode & 0x08;
  switch (raw_opcode) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x8:
    case 0x9:
    case 0xA:
      break;
    default:
      return violation("unknown opcode " + std::to_string(raw_opcode));
  }
  if (control && !fin) return violation("a control frame is fragmented");
  if (control && length > 125) return violation("a control frame is longer than 125 bytes");
  // A continuation of a binary message counts against the binary limit too. The size limits run
  // before the payload is complete, so an oversized frame fails as soon as its header is in.
  const bool binary = raw_opcode == 0x2 || (raw_opcode == 0x0 && fragmented_ == Opcode::Binary);
  if (binary && assembled_.size() + length > limits_.max_binary_message) {
    return failed(CloseCode::TooBig, "Space limit exceeded: a binary message of more than " +
                                         std::to_string(limits_.max_binary_message) +
                                         " bytes, the most this client accepts");
  }
  if (length > limits_.max_frame) {
    return failed(CloseCode::TooBig, "Space limit exceeded: a frame of " + std::to_string(length) +
                                         " bytes is larger than " +
                                         std::to_string(limits_.max_frame));
  }
  if (!control && assembled_.size() + length > limits_.max_message) {
    return failed(CloseCode::TooBig, "Space limit exceeded: a message of more than " +
                                         std::to_string(limits_.max_message) + " bytes");
  }
  if (available < header + length) return {};
  std::span<const std::uint8_t> payload(b + header, static_cast<std::size_t>(length));
  const auto opcode = static_cast<Opcode>(raw_opcode);

  if (control) {
    // Control frames are delivered at once, even between the fragments of a data message.
    Message message{opcode, {payload.begin(), payload.end()}};
    if (opcode == Opcode::Close && !payload.empty()) {
      // A Close payload is empty or at least the 2-byte code; any reason after the code must be
      // UTF-8.
      if (payload.size() == 1) return violation("a close frame of one byte");
      if (!is_valid_utf8(payload.subspan(2)))
        return violation("a close reason is not UTF-8", CloseCode::InvalidData);
    }
    out.push_back(std::move(message));
  } else {
    if (opcode == Opcode::Continuation) {
      // A continuation needs a message under way, and a new data opcode needs none.
      if (!fragmented_) return violation("a continuation frame with nothing to continue");
    } else {
      if (fragmented_) return violation("a new message began before the last one ended");
      fragmented_ = opcode;
      assembled_.clear();
    }
    assembled_.insert(assembled_.end(), payload.begin(), payload.end());
    if (fin) {
      Message message{*fragmented_, std::move(assembled_)};
      // Left in a known empty state after the move, for the next message.
      assembled_ = {};
      fragmented_.reset();
      // Text is checked only when complete, so a character split across fragments passes.
      if (message.type == Opcode::Text && !is_valid_utf8(message.data)) {
        return violation("a text message is not UTF-8", CloseCode::InvalidData);
      }
      out.push_back(std::move(message));
    }
  }
  start_ += header + static_cast<std::size_t>(length);
  progressed = true;
  return {};
}

// Text becomes a string, Close becomes {code, reason} or null when under 2 bytes, and every other
// type becomes a list of byte numbers. Any opcode not named falls to Binary.
Json to_json(const Message& m) {
  switch (m.type) {
    case Opcode::Text:
      return {{"type", "Text"}, {"data", std::string(m.data.begin(), m.data.end())}};
    case Opcode::Close: {
      if (m.data.size() < 2) return {{"type", "Close"}, {"data", nullptr}};
      int code = (m.data[0] << 8) | m.data[1];
      return {
          {"type", "Close"},
          {"data", {{"code", code}, {"reason", std::string(m.data.begin() + 2, m.data.end())}}}};
    }
    case Opcode::Ping:
      return {{"type", "Ping"}, {"data", m.data}};
    case Opcode::Pong:
      return {{"type", "Pong"}, {"data", m.data}};
    default:
      return {{"type", "Binary"}, {"data", m.data}};
  }
}

// Reverses to_json, checking only what a frame could not carry. Ping and Pong payloads stay within
// 125 bytes. A Close reason stays within 123, so 2 code bytes plus it fit in 125.
ErrorOr<Message> from_json(const Json& j) {
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
    return fail("invalid message: expected an object with a type");
  }
  const std::string type = j["type"].get<std::string>();
  // Missing data reads as null: a Close then has no code, while Binary, Ping and Pong fail because
  // null is not a list.
  const Json data = j.contains("data") ? j["data"] : Json();
  auto bytes = [&](Opcode opcode) -> ErrorOr<Message> {
    if (!data.is_array()) return fail("invalid message: " + type + " data must be a list of bytes");
    Message m{opcode, {}};
    for (const auto& v : data) {
      // Each element must be an integer from 0 to 255: [1, 256] fails.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255) {
        return fail("invalid message: " + type + " data must be a list of bytes");
      }
      m.data.push_back(static_cast<std::uint8_t>(v.get<std::int64_t>()));
    }
    if (opcode != Opcode::Binary && m.data.size() > 125) {
      return fail("invalid message: " + type + " data is longer than 125 bytes");
    }
    return m;
  };
  if (type == "Text") {
    if (!data.is_string()) return fail("invalid message: Text data must be a text");
    const auto& text = data.get_ref<const std::string&>();
    return Message{Opcode::Text, {text.begin(), text.end()}};
  }
  if (type == "Binary") return bytes(Opcode::Binary);
  if (type == "Ping") return bytes(Opcode::Ping);
  if (type == "Pong") return bytes(Opcode::Pong);
  if (type == "Close") {
    Message m{Opcode::Close, {}};
    if (data.is_null()) return m;
    if (!data.is_object() || !data.contains("code") || !data["code"].is_number_integer()) {
      return fail("invalid message: Close data must be {code, reason} or null");
    }
    auto code = data["code"].get<std::int64_t>();
    // Only the 16-bit range is checked; the code's value is passed on as given.
    if (code < 0 || code > 0xFFFF) return fail("invalid message: bad close code");
    // A reason that is not a string becomes empty rather than an error.
    std::string reason = data.contains("reason") && data["reason"].is_string()
                             ? data["reason"].get<std::string>()
                             : "";
    if (reason.size() > 123)
      return fail("invalid message: the close reason is longer than 123 bytes");
    m.data = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    m.data.insert(m.data.end(), reason.begin(), reason.end());
    return m;
  }
  return fail("invalid message: unknown type " + type);
}

}  // namespace shell::ws
