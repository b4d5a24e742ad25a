/*
 * Checks a URL with libcurl's URL API, allows only http and https, and streams the response body
 * to the caller's sink through shell::http::get. The outcome is mapped to a FetchFailure kind or
 * to the number of body bytes. display_url_of and url_for_display give the URL without its query
 * and fragment for use in messages. Both entry points call ensure_curl_ready before any libcurl
 * call.
 */
#include "src/lib/commands/http_fetch.hpp"

#include <curl/curl.h>

#include <memory>
#include <string_view>

#include "shell/net/http_get.hpp"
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

std::string display_url_of(const Url& url) {
  // Works on a duplicate so the caller's parsed URL keeps its query. An empty result means
  // failure, and callers fall back on another text.
  Url copy(curl_url_dup(url.get()));
  if (!copy) return {};
  // Setting a part to nullptr clears it from the URL.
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
  // When libcurl cannot parse the URL or give it back, the text is cut at the first "?" or "#"
  // instead.
  if (parsed && curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), kUrlFlags) == CURLUE_OK) {
    if (auto shown = display_url_of(parsed); !shown.empty()) return shown;
  }
  return url.substr(0, url.find_first_of("?#"));
}

StreamResult fetch_url_into(const std::string& url, const BodySink& sink,
                            const FetchLimits& limits) {
  using Kind = FetchFailure::Kind;
  shell::http::ensure_curl_ready();

  // A relative URL gets its own message before libcurl's parser sees it.
  if (!has_scheme(url))
    return failure(Kind::kRequest, "builder error: relative URL without a base");
  Url parsed(curl_url());
  if (!parsed) return failure(Kind::kClient, "out of memory");
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), kUrlFlags);
      rc != CURLUE_OK) {
    return failure(Kind::kRequest, std::string("builder error: ") + curl_url_strerror(rc));
  }
  // Worked out once and used in every later message until a redirect changes the address.
  const std::string shown = display_url_of(parsed);
  {
    char* scheme = nullptr;
    curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    CurlText owned(scheme);
    std::string_view name = scheme ? scheme : "";
    // A scheme that cannot be read is compared as empty and refused.
    if (name != "http" && name != "https") {
      return failure(Kind::kRequest,
                     "builder error for url (" + shown + "): URL scheme is not allowed");
    }
  }

  // Only a head from 400 to 599 ends the transfer before its body: others are the answer.
  auto is_error_status = [](long status) { return status >= 400 && status <= 599; };
  shell::http::Handlers handlers{
      .on_head = [&](const shell::http::Head& head) { return !is_error_status(head.status); },
      .on_body = sink,
  };
  char* normalised = nullptr;
  // libcurl's normalised form of the URL is what gets requested, and the original text is used
  // only when that form cannot be had.
  curl_url_get(parsed.get(), CURLUPART_URL, &normalised, 0);
  CurlText owned_url(normalised);
  // Larger reads mean fewer callbacks on multi-megabyte segments.
  const shell::http::Outcome outcome = shell::http::get({.url = normalised ? normalised : url,
                                                         .max_redirects = limits.max_redirects,
                                                         .stall = limits.stall,
                                                         .buffer_size = 256L * 1024},
                                                        handlers);

  using End = shell::http::Outcome::End;
  // When no transfer handle could be made, the failure is kClient.
  if (outcome.end == End::kNoHandle) {
    return failure(Kind::kClient, "the HTTP library could not start");
  }
  const std::string where =
      outcome.effective_url.empty() ? shown : url_for_display(outcome.effective_url);
  if (outcome.end == End::kStoppedAtHead) {
    return failure(Kind::kStatus, status_error_description(outcome.head->status, where));
  }
  // On success the result is the number of body bytes that reached the sink.
  if (outcome.end == End::kComplete) return outcome.body_bytes;

  const std::string cause =
      outcome.end == End::kStoppedInBody ? "the body could not be stored" : outcome.error;
  const std::string for_url = " for url (" + where + "): " + cause;
  if (outcome.end == End::kTooManyRedirects) {
    return failure(Kind::kRequest, "error following redirect" + for_url);
  }
  // A failure after a head arrived is a body error, and one before any head is a request error.
  if (outcome.head) return failure(Kind::kBody, "request or response body error" + for_url);
  return failure(Kind::kRequest, "error sending request" + for_url);
}

}  // namespace velmora
