// UTF-8 checks for bytes that become text: strict, as GLib validates (no overlong forms, no
// surrogates, nothing above U+10FFFF), and NUL is a character like any other.
#pragma once

#include <string>
#include <string_view>

namespace shell {

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each byte that starts no valid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

}  // namespace shell
