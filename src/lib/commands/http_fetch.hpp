// One GET request over libcurl, with a fresh handle per call and the library's defaults:
// redirects followed, certificates checked against the system store, proxies from the
// environment. Failures carry the client's English description of what went wrong.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

struct FetchLimits {
  // A transfer that receives no byte for this long ends as a request or body failure, so
  // every call ends.
  std::chrono::seconds stall{60};
  long max_redirects = 10;
};

struct FetchFailure {
  enum class Kind {
    kClient,   // the client could not be set up
    kRequest,  // not a valid absolute URL, not sent, or no response head
    kStatus,   // a final status from 400 to 599
    kBody,     // the body did not arrive whole
  } kind;
  std::string description;
};

using FetchResult = std::variant<std::vector<std::uint8_t>, FetchFailure>;

// The whole body of a final status below 400 or above 599.
FetchResult fetch_url(const std::string& url, const FetchLimits& limits = {});

// The URL as error texts show it: normalised, without its query and its fragment.
std::string url_for_display(const std::string& url);

}  // namespace velmora
