// The embedded asset table and the four operations through which the shell reaches it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace shell {

class App;

struct AssetEntry {
  std::string_view path;                 // begins with "/", case-sensitive
  std::span<const std::uint8_t> stored;  // one complete Brotli stream
};

// Made when the program is built; a path is found by binary search over `by_path`.
struct AssetTable {
  std::span<const AssetEntry> entries;     // in table order
  std::span<const std::uint16_t> by_path;  // indices into `entries`, ordered by their paths' bytes
  std::span<const std::string_view> global_csp_hashes;
};

void asset_start_hook(App& app);
// Decompresses the entry anew on every call; absent for unknown paths and undecodable data.
std::optional<std::vector<std::uint8_t>> get_asset(const AssetTable& table, std::string_view path);
std::span<const AssetEntry> iterate_assets(const AssetTable& table);
// The global hashes first, then the page's own (there are none for any page here).
std::vector<std::string_view> page_csp_hashes(const AssetTable& table, std::string_view page_path);

// Content type chosen from the file name's extension.
std::string_view asset_content_type(std::string_view path);

}  // namespace shell
