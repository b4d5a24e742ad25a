// What every libcurl transfer of ours shares: the library's one start, an owned handle, and the
// options that keep a transfer to the web and make it end.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace shell::http {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct TransferLimits {
  long max_redirects = 10;
  long stall_seconds = 60;  // a transfer that moves no byte for this long fails
};

// Thread-safe; the first call starts the library, before any handle exists.
void ensure_curl_ready();

// A new handle (empty when libcurl cannot make one) that follows redirects within the limit,
// speaks only http and https, also after a redirect, so a page-given URL never reads local
// files, raises no signals (transfers run on worker threads) and gives up on a stalled transfer.
Easy new_transfer(const TransferLimits& limits);

}  // namespace shell::http
