// One HTTP(S) GET with libcurl, on the calling (worker) thread, the answer's head and body handed
// to handlers as they arrive. Every transfer follows redirects within its limit, speaks only http
// and https, also after a redirect, so a page-given URL never reads local files, raises no
// signals (transfers run on worker threads) and gives up when stalled. The proxy is the one the
// user set, in the environment or the desktop's settings (http_proxy.hpp). What happened comes back
// as a value; each caller words it in its own texts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shell::http {

struct Request {
  std::string url;
  std::vector<std::string> headers;  // whole lines, such as "Accept: application/json"
  std::string user_agent;            // no User-Agent is sent when empty
  long max_redirects = 10;
  std::chrono::seconds stall{60};           // a transfer that moves no byte for this long fails
  std::chrono::seconds connect_timeout{0};  // zero: libcurl's own
  long buffer_size = 0;                     // bytes per read; zero: libcurl's own
};

// The head of the answer itself, after interim heads and followed redirects.
struct Head {
  long status = 0;
  std::optional<std::uint64_t> content_length;
};

struct Handlers {
  // Once, when the final head is in; false ends the transfer before its body.
  std::function<bool(const Head&)> on_head;
  // Each piece of the final answer's body as it arrives; false ends the transfer.
  std::function<bool(std::span<const std::uint8_t>)> on_body;
};

struct Outcome {
  enum class End {
    kComplete,
    kNoHandle,          // libcurl could not make a handle
    kStoppedAtHead,     // `on_head` answered false
    kStoppedInBody,     // `on_body` answered false
    kTooManyRedirects,  // more hops than `max_redirects`
    kBodyCutShort,      // the body ended before its Content-Length
    kFailed,            // any other transport failure
  } end = End::kComplete;
  std::optional<Head> head;      // the final head, once it arrived
  std::uint64_t body_bytes = 0;  // taken by `on_body`
  std::string error;             // libcurl's description of a failure
  std::string effective_url;     // the last URL asked, after redirects; empty when unknown
};

// Thread-safe; the first call starts the library, before any handle exists.
void ensure_curl_ready();

// What a handler throws ends the transfer and comes out of here.
Outcome get(const Request& request, const Handlers& handlers);

}  // namespace shell::http
