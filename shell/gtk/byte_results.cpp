/*
 * Holds byte vectors in a map under random tokens. keep stores the bytes and returns the token;
 * take hands them back and erases the entry, so each token yields its bytes at most once and later
 * takes get nothing.
 */
#include "shell/gtk/byte_results.hpp"

#include "shell/base/random_token.hpp"

namespace shell {

std::string ByteResults::keep(std::vector<std::uint8_t> bytes) {
  std::string token = random_token();
  waiting_.emplace(token, std::move(bytes));
  return token;
}

std::optional<std::vector<std::uint8_t>> ByteResults::take(const std::string& token) {
  auto it = waiting_.find(token);
  if (it == waiting_.end()) return std::nullopt;
  auto bytes = std::move(it->second);
  waiting_.erase(it);
  return bytes;
}

}  // namespace shell
