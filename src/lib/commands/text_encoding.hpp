// UTF-8 checks for texts that go to the page as JSON strings.
#pragma once

#include <filesystem>
#include <string>

#include "shell/base/utf8.hpp"

namespace velmora {

using shell::is_valid_utf8;
using shell::to_utf8_lossy;

// A path as the page sees it.
inline std::string path_to_text(const std::filesystem::path& path) {
  return to_utf8_lossy(path.native());
}

}  // namespace velmora
