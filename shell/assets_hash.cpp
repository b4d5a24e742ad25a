#include "shell/assets_hash.hpp"

namespace shell {

std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  // FNV's low bits depend only on the low bits of the seed, and the slot is taken from the low
  // bits: a final avalanche lets every seed bit move every slot bit.
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash;
}

}  // namespace shell
