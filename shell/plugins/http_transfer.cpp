/*
 * Creates libcurl easy handles with shared limits, after starting the library once per process.
 */
#include "shell/plugins/http_transfer.hpp"

#include <mutex>

namespace shell::http {

void ensure_curl_ready() {
  static std::once_flag once;
  // call_once runs curl_global_init a single time, even when worker threads race here.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Easy new_transfer(const TransferLimits& limits) {
  ensure_curl_ready();
  Easy easy(curl_easy_init());
  if (!easy) return easy;
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With a floor of 1 byte per second, LOW_SPEED_TIME becomes how long a transfer may move
  // nothing.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
  return easy;
}

}  // namespace shell::http
