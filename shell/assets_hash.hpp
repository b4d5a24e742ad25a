#pragma once
#include <cstdint>
#include <string_view>

namespace shell {
// FNV-1a over the path's bytes, started from the table's seed, with a final avalanche. The build-time generator uses the
// same function to choose a seed for which the paths fall into distinct slots.
std::uint32_t asset_path_hash(std::uint32_t seed, std::string_view path);
}  // namespace shell
