#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace shell {
// The default object keeps its members in ascending order of their names, which the Discord
// frames and the manifests rely on.
using Json = nlohmann::json;

// The JSON text with every `\uXXXX` escape of an unpaired UTF-16 surrogate replaced by `\ufffd`.
// JSON.stringify writes such escapes for a text cut inside a surrogate pair, and the parser
// refuses the whole text over one of them.
std::string replace_lone_surrogate_escapes(std::string_view text);

// A JSON text that came from the page: lone surrogates cross as U+FFFD. A text that still does
// not parse gives a discarded value and, in `reason`, the parser's account of why.
Json parse_page_json(std::string_view text, std::string* reason = nullptr);
}  // namespace shell
