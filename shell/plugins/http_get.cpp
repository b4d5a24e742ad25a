/*
 * Runs one blocking libcurl GET and streams its body through a Transfer record shared with the
 * write callback. The first data callback, or the end of a body-less transfer, calls start. start
 * reads the status once and, for a 2xx answer, reports the Content-Length to on_start. Chunks go
 * to on_chunk only on success. The body is kept when keep_body is set, and always on a non-2xx
 * status, so an error answer keeps its text.
 */
#include "shell/plugins/http_get.hpp"

#include <curl/curl.h>

#include <memory>

#include "shell/plugins/http_transfer.hpp"

namespace shell::http {

namespace {

struct Transfer {
  CURL* curl;
  const Handlers* handlers;
  Response response;
  bool started = false;
  bool success_status = false;
};

bool is_success(long status) { return status >= 200 && status < 300; }

void start(Transfer& t) {
  // start is called on every chunk and once more after perform, so this flag keeps on_start to a
  // single call.
  if (t.started) return;
  t.started = true;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.response.status);
  t.success_status = is_success(t.response.status);
  if (!t.success_status || !t.handlers->on_start) return;
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // libcurl reports -1 when the length is unknown, and this becomes nullopt.
  t.handlers->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  start(t);
  std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), n);
  if (!t.success_status || t.handlers->keep_body) {
    t.response.body.insert(t.response.body.end(), chunk.begin(), chunk.end());
  }
  if (t.success_status && t.handlers->on_chunk && n > 0) t.handlers->on_chunk(chunk);
  // Returning n tells libcurl every byte was taken; any other count would abort the transfer.
  return n;
}

struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

ErrorOr<Response> get(const std::string& url, const std::vector<std::string>& headers,
                      const Handlers& handlers) {
  Easy curl = new_transfer({.max_redirects = 5, .stall_seconds = 60});
  if (!curl) return fail("cannot start an HTTP request");
  std::unique_ptr<curl_slist, ListFree> list;
  for (const auto& header : headers) {
    // The list head returned by each append is the new owner, so ownership passes out through
    // release and back in through reset.
    list.reset(curl_slist_append(list.release(), header.c_str()));
  }
  Transfer t{curl.get(), &handlers, {}};
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "velmora-updater");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    std::string text = error[0] ? error : curl_easy_strerror(code);
    if (code == CURLE_PARTIAL_FILE) text = "the transfer ended before the whole body arrived";
    return fail(text);
  }
  start(t);  // an empty body still starts (and so ends) the transfer
  return std::move(t.response);
}

}  // namespace shell::http
