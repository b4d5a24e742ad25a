// One GET request over libcurl, with a fresh handle per call and the library's defaults:
// redirects followed, certificates checked against the system store, proxies from the
// environment. Failures carry the client's English description of what went wrong.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>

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

// Takes each piece of the answer's body as it arrives; false ends the transfer, which then
// fails as a body failure (the sink keeps its own reason).
using BodySink = std::function<bool(std::span<const std::uint8_t>)>;
using StreamResult = std::variant<std::uint64_t, FetchFailure>;

// The body of a final status below 400 or above 599, handed to `sink` piece by piece as it
// arrives (never gathered into one buffer); gives the number of body bytes.
StreamResult fetch_url_into(const std::string& url, const BodySink& sink,
                            const FetchLimits& limits = {});

// The URL as error texts show it: normalised, without its query and its fragment.
std::string url_for_display(const std::string& url);

}  // namespace velmora
