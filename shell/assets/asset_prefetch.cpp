#include "shell/assets/asset_prefetch.hpp"

namespace shell {

namespace {

bool page_resource(std::string_view path) {
  return path.ends_with(".js") || path.ends_with(".css");
}

// Only what the entry page names is decompressed: a script loaded later (or never) is not held.
bool named_by(const std::optional<std::vector<std::uint8_t>>& page, std::string_view path) {
  if (!page) return false;
  std::string_view text(reinterpret_cast<const char*>(page->data()), page->size());
  return text.find(path) != std::string_view::npos;
}

}  // namespace

AssetPrefetch::AssetPrefetch(const AssetTable* table, std::string_view entry_path,
                             AsyncRuntime& runtime) {
  if (!table) return;
  const std::string entry(entry_path);
  pending_.emplace(entry,
                   runtime.spawn_blocking([table, entry] { return get_asset(*table, entry); }));
  for (const auto& asset : iterate_assets(*table)) {
    if (asset.path == entry || !page_resource(asset.path)) continue;
    // Each job reads the entry page itself (a few hundred bytes), so none waits for another.
    pending_.emplace(
        std::string(asset.path),
        runtime.spawn_blocking(
            [table, entry, path = asset.path]() -> std::optional<std::vector<std::uint8_t>> {
              if (!named_by(get_asset(*table, entry), path)) return std::nullopt;
              return get_asset(*table, path);
            }));
  }
}

std::optional<std::vector<std::uint8_t>> AssetPrefetch::take(std::string_view path) {
  auto found = pending_.find(path);
  if (found == pending_.end()) return std::nullopt;
  auto job = std::move(found->second);
  pending_.erase(found);
  return job.get();
}

}  // namespace shell
