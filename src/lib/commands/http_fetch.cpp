#include "src/lib/commands/http_fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "shell/plugins/http_transfer.hpp"
#include "src/lib/commands/http_status.hpp"

namespace velmora {

namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;
using CurlText = std::unique_ptr<char, TextDeleter>;

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An absolute URL starts with a scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
bool has_scheme(std::string_view url) {
  if (url.empty() || !is_ascii_letter(url[0])) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return true;
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return false;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The status code of a status line such as "HTTP/1.1 404 Not Found" or "HTTP/2 200".
long status_of_line(std::string_view line) {
  auto space = line.find(' ');
  if (space == std::string_view::npos || space + 4 > line.size()) return 0;
  long code = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (!is_ascii_digit(line[i])) return 0;
    code = code * 10 + (line[i] - '0');
  }
  return code;
}

// The statuses libcurl follows when the response names a Location.
bool is_followed_redirect(long code) {
  return code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

struct Transfer {
  const BodySink* sink;
  std::uint64_t received = 0;
  long status = 0;            // of the response head being read
  bool location = false;      // that head names a Location
  bool final_head = false;    // the head whose body is the answer has arrived
  bool status_error = false;  // that head has a status from 400 to 599
  bool sink_stopped = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer.status = status_of_line(line);
    transfer.location = false;
    transfer.final_head = false;
  } else if (line == "\r\n" || line == "\n") {
    const long code = transfer.status;
    if (code < 200) return length;                                       // interim head
    if (transfer.location && is_followed_redirect(code)) return length;  // a hop
    transfer.final_head = true;
    if (code >= 400 && code <= 599) {
      transfer.status_error = true;
      return 0;  // the error body is not wanted; stop here
    }
  } else if (starts_with_ignoring_case(line, "location:")) {
    transfer.location = true;
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  if (!(*transfer.sink)(std::span<const std::uint8_t>(bytes, length))) {
    transfer.sink_stopped = true;
    return 0;
  }
  transfer.received += length;
  return length;
}

std::string display_url_of(const Url& url) {
  Url copy(curl_url_dup(url.get()));
  if (!copy) return {};
  curl_url_set(copy.get(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(copy.get(), CURLUPART_FRAGMENT, nullptr, 0);
  char* text = nullptr;
  if (curl_url_get(copy.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return {};
  CurlText owned(text);
  return text;
}

// What libcurl's own handle parses, also for the URLs it was redirected to.
constexpr unsigned kUrlFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_URLENCODE;

FetchFailure failure(FetchFailure::Kind kind, std::string description) {
  return FetchFailure{kind, std::move(description)};
}

}  // namespace

std::string url_for_display(const std::string& url) {
  shell::http::ensure_curl_ready();
  Url parsed(curl_url());
  if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), kUrlFlags) == CURLUE_OK) {
    if (auto shown = display_url_of(parsed); !shown.empty()) return shown;
  }
  return url.substr(0, url.find_first_of("?#"));
}

StreamResult fetch_url_into(const std::string& url, const BodySink& sink,
                            const FetchLimits& limits) {
  using Kind = FetchFailure::Kind;
  shell::http::ensure_curl_ready();

  if (!has_scheme(url))
    return failure(Kind::kRequest, "builder error: relative URL without a base");
  Url parsed(curl_url());
  if (!parsed) return failure(Kind::kClient, "out of memory");
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), kUrlFlags);
      rc != CURLUE_OK) {
    return failure(Kind::kRequest, std::string("builder error: ") + curl_url_strerror(rc));
  }
  const std::string shown = display_url_of(parsed);
  {
    char* scheme = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    CurlText owned(scheme);
    std::string_view name = scheme ? scheme : "";
    if (name != "http" && name != "https") {
      return failure(Kind::kRequest,
                     "builder error for url (" + shown + "): URL scheme is not allowed");
    }
  }

  shell::http::Easy easy =
      shell::http::new_transfer({.max_redirects = limits.max_redirects,
                                 .stall_seconds = static_cast<long>(limits.stall.count())});
  if (!easy) return failure(Kind::kClient, "the HTTP library could not start");
  Transfer transfer{&sink};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  // Larger reads mean fewer callbacks on multi-megabyte segments.
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode rc = curl_easy_perform(handle);

  std::string where = shown;
  if (char* effective = nullptr;
      curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    where = url_for_display(effective);
  }
  if (transfer.status_error) {
    return failure(Kind::kStatus, status_error_description(transfer.status, where));
  }
  if (rc == CURLE_OK) return transfer.received;

  std::string cause = transfer.sink_stopped ? "the body could not be stored"
                      : error_text[0]       ? error_text
                                            : curl_easy_strerror(rc);
  const std::string for_url = " for url (" + where + "): " + cause;
  if (rc == CURLE_TOO_MANY_REDIRECTS) {
    return failure(Kind::kRequest, "error following redirect" + for_url);
  }
  if (transfer.final_head) return failure(Kind::kBody, "request or response body error" + for_url);
  return failure(Kind::kRequest, "error sending request" + for_url);
}

}  // namespace velmora
