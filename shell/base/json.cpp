#include "shell/base/json.hpp"

#include <optional>

namespace shell {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the `\uXXXX` escape at `at` (which points at the backslash), if one is there.
std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  // A backslash only stands inside a string, where it always starts an escape; stepping over
  // each escape whole keeps "\\ud800" (an escaped backslash, then "ud800") as it is.
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    auto unit = escape_at(text, at);
    if (!unit) {
      at += 2;
      continue;
    }
    if (is_high(*unit)) {
      auto next = escape_at(text, at + 6);
      if (next && is_low(*next)) {
        at += 12;
        continue;
      }
    } else if (!is_low(*unit)) {
      at += 6;
      continue;
    }
    out.append(text.substr(copied, at - copied)).append("\\ufffd");
    at += 6;
    copied = at;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

Json parse_page_json(std::string_view text, std::string* reason) {
  try {
    return Json::parse(replace_lone_surrogate_escapes(text));
  } catch (const Json::exception& error) {
    if (reason) *reason = error.what();
    return Json(Json::value_t::discarded);
  }
}

}  // namespace shell
