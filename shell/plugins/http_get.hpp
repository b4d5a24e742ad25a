// One HTTP(S) GET with libcurl, on the calling (worker) thread, the body streamed to handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace shell::http {

struct Response {
  long status = 0;
  std::vector<std::uint8_t> body;  // kept only when `keep_body`
};

struct Handlers {
  // Once, before the first chunk of a successful (2xx) answer, with its Content-Length.
  std::function<void(std::optional<std::uint64_t>)> on_start;
  std::function<void(std::span<const std::uint8_t>)> on_chunk;
  bool keep_body = true;
};

// Follows redirects (http and https only). A body shorter than its Content-Length, a stalled
// transfer and every transport failure are errors; any HTTP status is a response.
ErrorOr<Response> get(const std::string& url, const std::vector<std::string>& headers,
                      const Handlers& handlers = {});

}  // namespace shell::http
