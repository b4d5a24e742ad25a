#include "shell/assets_hash.hpp"

namespace shell {

std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace shell
