#include "shell/assets/asset_prefetch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "config/assets_table.hpp"

namespace {

std::string path_ending(std::string_view suffix) {
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (entry.path.ends_with(suffix)) return std::string(entry.path);
  }
  return {};
}

// The page's own script (the player engine's chunk, which the page loads later, sorts before it).
std::string entry_script() {
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (entry.path.starts_with("/assets/index-") && entry.path.ends_with(".js")) {
      return std::string(entry.path);
    }
  }
  return {};
}

TEST(AssetPrefetch, EntryPageAndWhatItNamesAreServedOnceAsTheTableHasThem) {
  shell::AsyncRuntime runtime(1, 2);
  shell::AssetPrefetch prefetch(&config::kAssetTable, "/index.html", runtime);
  for (const auto& path : {std::string("/index.html"), entry_script(), path_ending(".css")}) {
    auto body = prefetch.take(path);
    ASSERT_TRUE(body) << path;
    EXPECT_EQ(*body, shell::get_asset(config::kAssetTable, path)) << path;
    EXPECT_FALSE(prefetch.take(path)) << path << ": a second request decompresses anew";
  }
}

TEST(AssetPrefetch, NothingElseIsHeld) {
  shell::AsyncRuntime runtime(1, 2);
  // The icon is named by the page but is neither script nor style sheet; unknown paths and paths
  // that differ only in form are not the entry page's.
  shell::AssetPrefetch prefetch(&config::kAssetTable, "/index.html", runtime);
  for (const auto& path : {path_ending(".svg"), std::string("/nothing.js"),
                           std::string("index.html"), std::string("/index.html?x=1")}) {
    EXPECT_FALSE(prefetch.take(path)) << path;
  }
}

TEST(AssetPrefetch, ScriptsTheEntryPageDoesNotNameAreNotDecompressed) {
  shell::AsyncRuntime runtime(1, 2);
  // The style sheet as the entry page: it names no script.
  shell::AssetPrefetch prefetch(&config::kAssetTable, path_ending(".css"), runtime);
  EXPECT_TRUE(prefetch.take(path_ending(".css")));
  EXPECT_FALSE(prefetch.take(path_ending(".js")));
}

TEST(AssetPrefetch, WithoutATableOrWithTheDefaultNothingIsPrefetched) {
  shell::AsyncRuntime runtime(1, 2);
  shell::AssetPrefetch without_table(nullptr, "/index.html", runtime);
  shell::AssetPrefetch nothing;
  EXPECT_FALSE(without_table.take("/index.html"));
  EXPECT_FALSE(nothing.take("/index.html"));
}

}  // namespace
