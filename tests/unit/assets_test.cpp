#include "shell/assets.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>

#include "config/assets_table.hpp"

namespace {

const shell::AssetEntry* entry_named(std::string_view suffix) {
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (entry.path.ends_with(suffix)) return &entry;
  }
  return nullptr;
}

TEST(Assets, TableHoldsTheFourBuildOutputsWithTheEntryPageFirst) {
  auto entries = shell::iterate_assets(config::kAssetTable);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].path, "/index.html");
  EXPECT_TRUE(entries[1].path.starts_with("/assets/index-") && entries[1].path.ends_with(".css"));
  EXPECT_TRUE(entries[2].path.starts_with("/assets/index-") && entries[2].path.ends_with(".js"));
  EXPECT_TRUE(entries[3].path.ends_with(".svg"));
  for (const auto& entry : entries) {
    auto bytes = shell::get_asset(config::kAssetTable, entry.path);
    ASSERT_TRUE(bytes) << entry.path;
    EXPECT_GE(bytes->size(), entry.stored.size() / 2) << entry.path;
  }
}

TEST(Assets, EntryPageNamesTheTaggedScriptStyleAndIcon) {
  auto page = shell::get_asset(config::kAssetTable, "/index.html");
  ASSERT_TRUE(page);
  std::string html(page->begin(), page->end());
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (entry.path == "/index.html") continue;
    EXPECT_NE(html.find(std::string(entry.path)), std::string::npos) << entry.path;
  }
}

TEST(Assets, OnlyExactPathsAreFound) {
  for (const char* path : {"index.html", "/INDEX.HTML", "/Index.html", "/", "", "/index.html?x=1",
                           "/index.html#top", "/index.htm", "/index.html/", "//index.html"}) {
    EXPECT_FALSE(shell::get_asset(config::kAssetTable, path)) << path;
  }
}

TEST(Assets, ScriptHashIsTheBase64Sha256OfTheDecompressedScript) {
  const auto* script = entry_named(".js");
  ASSERT_NE(script, nullptr);
  auto bytes = shell::get_asset(config::kAssetTable, script->path);
  ASSERT_TRUE(bytes);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes->data(), bytes->size(), digest);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  std::string expected = "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
  for (std::string_view page : {"/index.html", "/not-a-page"}) {
    auto hashes = shell::page_csp_hashes(config::kAssetTable, page);
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0], expected);
    EXPECT_EQ(hashes[0].size(), 53u);
  }
}

TEST(Assets, CorruptOrTruncatedStreamsGiveNothing) {
  const auto* script = entry_named(".js");
  ASSERT_NE(script, nullptr);
  std::vector<std::uint8_t> truncated(script->stored.begin(),
                                      script->stored.begin() + script->stored.size() / 2);
  std::vector<std::uint8_t> garbage(64, 0xff);
  for (const auto& stored : {truncated, garbage}) {
    shell::AssetEntry entry{"/x.js", stored};
    std::int16_t slots[1] = {0};
    shell::AssetTable table{{&entry, 1}, 0, slots, {}};
    EXPECT_FALSE(shell::get_asset(table, "/x.js"));
  }
}

}  // namespace

namespace {

// The build-time table search needs some seed that spreads any four paths over eight slots.
TEST(AssetsHash, EverySetOfFourBuildNamesFindsASeedQuickly) {
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  auto tag = [&] {
    std::string text;
    for (int i = 0; i < 8; ++i) text += alphabet[next() % alphabet.size()];
    return text;
  };
  for (int trial = 0; trial < 2000; ++trial) {
    std::vector<std::string> paths = {"/index.html", "/assets/index-" + tag() + ".css",
                                      "/assets/index-" + tag() + ".js", "/velmora.svg"};
    bool found = false;
    for (std::uint32_t seed = 0; seed < 1000 && !found; ++seed) {
      unsigned used = 0;
      found = true;
      for (const auto& path : paths) {
        unsigned bit = 1u << (shell::asset_path_hash(seed, path) & 7u);
        if (used & bit) {
          found = false;
          break;
        }
        used |= bit;
      }
    }
    ASSERT_TRUE(found) << paths[1] << " " << paths[2];
  }
}

}  // namespace
