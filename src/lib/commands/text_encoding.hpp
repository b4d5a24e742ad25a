// UTF-8 checks for texts that go to the page as JSON strings.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// A path as the page sees it.
inline std::string path_to_text(const std::filesystem::path& path) {
  return to_utf8_lossy(path.native());
}

}  // namespace velmora
