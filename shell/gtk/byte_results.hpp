// Byte results of commands do not survive the reply's serialisation, so they wait here under a
// one-time token until the page fetches them through the asset scheme.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell {

class ByteResults {
 public:
  // Keeps `bytes` and answers the token that fetches them once.
  std::string keep(std::vector<std::uint8_t> bytes);
  std::optional<std::vector<std::uint8_t>> take(const std::string& token);
  // A new page cannot fetch what the old one was given.
  void clear() { waiting_.clear(); }

 private:
  std::map<std::string, std::vector<std::uint8_t>> waiting_;
};

}  // namespace shell
