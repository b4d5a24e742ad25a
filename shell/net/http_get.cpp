#include "shell/net/http_get.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>
#include <string_view>

#include "shell/net/http_proxy.hpp"

namespace shell::http {

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The statuses libcurl follows when the response names a Location.
bool is_followed_redirect(long code) {
  return code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

struct Transfer {
  CURL* curl;
  const Handlers* handlers;
  Outcome outcome;
  bool location = false;  // the head being read names a Location
  bool stopped_at_head = false;
  bool stopped_in_body = false;
  // What a handler threw: it ends the transfer and is thrown again once libcurl has returned, so
  // no exception crosses libcurl's own frames.
  std::exception_ptr thrown;
};

// The final head is in: tells the caller, once.
bool head_arrived(Transfer& t, long status) {
  if (t.outcome.head) return true;
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  t.outcome.head = Head{status, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt};
  if (t.handlers->on_head && !t.handlers->on_head(*t.outcome.head)) {
    t.stopped_at_head = true;
    return false;
  }
  return true;
}

long response_code(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// Only the heads of the server's answers come here: a proxy's answer to CONNECT is kept out
// (CURLOPT_SUPPRESS_CONNECT_HEADERS), and the status is libcurl's own reading of the head just
// ended, never the tunnel's.
std::size_t read_header(Transfer& t, std::string_view line) {
  const std::size_t length = line.size();
  if (line.starts_with("HTTP/")) {
    t.location = false;
  } else if (line == "\r\n" || line == "\n") {
    const long status = response_code(t.curl);
    if (status < 200) return length;                                // interim head
    if (t.location && is_followed_redirect(status)) return length;  // a hop
    if (!head_arrived(t, status)) return 0;
  } else if (starts_with_ignoring_case(line, "location:")) {
    t.location = true;
  }
  return length;
}

std::size_t read_data(Transfer& t, char* data, std::size_t length) {
  if (!t.outcome.head && !head_arrived(t, response_code(t.curl))) return 0;
  std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(data), length);
  if (t.handlers->on_body && !t.handlers->on_body(piece)) {
    t.stopped_in_body = true;
    return 0;
  }
  t.outcome.body_bytes += length;
  return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  try {
    return read_header(t, std::string_view(data, size * count));
  } catch (...) {
    t.thrown = std::current_exception();
    return 0;
  }
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  try {
    return read_data(t, data, size * count);
  } catch (...) {
    t.thrown = std::current_exception();
    return 0;
  }
}

Outcome::End end_of(CURLcode code, const Transfer& t) {
  using End = Outcome::End;
  if (t.stopped_at_head) return End::kStoppedAtHead;
  if (t.stopped_in_body) return End::kStoppedInBody;
  switch (code) {
    case CURLE_OK:
      return End::kComplete;
    case CURLE_TOO_MANY_REDIRECTS:
      return End::kTooManyRedirects;
    case CURLE_PARTIAL_FILE:
      return End::kBodyCutShort;
    default:
      return End::kFailed;
  }
}

}  // namespace

void ensure_curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Outcome get(const Request& request, const Handlers& handlers) {
  ensure_curl_ready();
  // Chosen for the URL asked; its redirects go the same way.
  auto proxy = choose_proxy(request.url);
  if (!proxy) return Outcome{.end = Outcome::End::kFailed, .error = proxy.error()};
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return Outcome{.end = Outcome::End::kNoHandle};
  std::unique_ptr<curl_slist, ListDeleter> list;
  for (const auto& header : request.headers) {
    list.reset(curl_slist_append(list.release(), header.c_str()));
  }
  CURL* c = easy.get();
  Transfer t{c, &handlers, {}};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // An empty text is a direct connection, whatever the environment says.
  if (!proxy.value().from_environment) {
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.value().proxy.c_str());
  }
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall.count()));
  if (request.connect_timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  }
  if (request.buffer_size > 0) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, request.buffer_size);
  if (!request.user_agent.empty()) {
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  }
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(c);
  if (t.thrown) std::rethrow_exception(t.thrown);

  // An empty body still brings its head to the caller.
  if (code == CURLE_OK && !t.outcome.head) head_arrived(t, response_code(c));
  t.outcome.end = end_of(code, t);
  if (code != CURLE_OK) t.outcome.error = error[0] ? error : curl_easy_strerror(code);
  if (char* effective = nullptr;
      curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    t.outcome.effective_url = effective;
  }
  return std::move(t.outcome);
}

}  // namespace shell::http
