// Absolute URLs as deep links are judged and shown: a scheme, and the parser's normalised text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct AbsoluteUrl {
  std::string scheme;      // lower case
  std::string normalized;  // the whole URL as the parser writes it back
};

// Empty for text that is not an absolute URL (no scheme, a malformed port, ...). Leading and
// trailing blanks and embedded tabs and line breaks are dropped, characters outside URL syntax
// are percent-encoded and existing escapes are kept as written.
std::optional<AbsoluteUrl> parse_absolute_url(std::string_view text);

}  // namespace shell
