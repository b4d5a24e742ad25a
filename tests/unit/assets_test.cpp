/*
 * Tests the embedded asset table. iterate_assets yields entries that hold compressed stored bytes,
 * and get_asset finds one by exact path through the by_path index and decompresses it.
 * page_csp_hashes gives the script hashes and asset_content_type the media type. The tests check
 * the built table's order and contents, that the entry page and style sheet name the other assets,
 * that the lookup is exact even on a hand-made table, and that a broken stream yields nothing
 * rather than partial bytes.
 */
#include "shell/assets/assets.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "config/assets_table.hpp"

namespace {

// Returns the first entry, in table order, whose path ends with suffix, or nullptr if none does.
const shell::AssetEntry* entry_named(std::string_view suffix) {
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (entry.path.ends_with(suffix)) return &entry;
  }
  return nullptr;
}

std::string text_of(std::string_view path) {
  auto bytes = shell::get_asset(config::kAssetTable, path);
  // A missing asset and an empty one both give "", which is why callers assert the text is
  // non-empty.
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

TEST(Assets, TableHoldsTheBuildOutputsWithTheEntryPageFirst) {
  auto entries = shell::iterate_assets(config::kAssetTable);
  // At least six entries: the page, the sheet, three scripts and at least the one icon that is
  // counted below.
  ASSERT_GE(entries.size(), 6u);
  EXPECT_EQ(entries[0].path, "/index.html");
  EXPECT_TRUE(entries[1].path.starts_with("/assets/index-") && entries[1].path.ends_with(".css"));
  // The scripts: the player engine's chunk, the page's own, and the pages' chunk; the page loads
  // both chunks later.
  EXPECT_TRUE(entries[2].path.starts_with("/assets/engine-") && entries[2].path.ends_with(".js"));
  EXPECT_TRUE(entries[3].path.starts_with("/assets/index-") && entries[3].path.ends_with(".js"));
  EXPECT_TRUE(entries[4].path.starts_with("/assets/pages-") && entries[4].path.ends_with(".js"));
  std::size_t icons = 0;
  std::size_t fonts = 0;
  for (std::size_t i = 5; i < entries.size(); ++i) {
    if (entries[i].path.ends_with(".svg")) ++icons;
    if (entries[i].path.starts_with("/assets/") && entries[i].path.ends_with(".woff2")) ++fonts;
  }
  EXPECT_EQ(icons, 1u);
  // Every entry from index 5 on must be the single icon or a font under /assets/, so nothing else
  // can slip into the table.
  EXPECT_EQ(icons + fonts, entries.size() - 5);
  for (const auto& entry : entries) {
    auto bytes = shell::get_asset(config::kAssetTable, entry.path);
    ASSERT_TRUE(bytes) << entry.path;
    // A loose bound. An entry stored in 1000 bytes must decompress to at least 500.
    EXPECT_GE(bytes->size(), entry.stored.size() / 2) << entry.path;
  }
}

TEST(Assets, EntryPageNamesTheTaggedScriptStyleAndIcon) {
  std::string html = text_of("/index.html");
  ASSERT_FALSE(html.empty());
  auto entries = shell::iterate_assets(config::kAssetTable);
  // The page's own script and the pages' chunk, which the player (and so its engine) is part of.
  const std::string scripts = text_of(entries[3].path) + text_of(entries[4].path);
  for (const auto& entry : entries) {
    // Fonts are named by the style sheet, not the page, and are tested below.
    if (entry.path == "/index.html" || entry.path.ends_with(".woff2")) continue;
    const bool chunk =
        entry.path.starts_with("/assets/engine-") || entry.path.starts_with("/assets/pages-");
    if (!chunk) {
      EXPECT_NE(html.find(std::string(entry.path)), std::string::npos) << entry.path;
      continue;
    }
    // A chunk is named by the script that loads it, and not by the page.
    EXPECT_EQ(html.find(std::string(entry.path)), std::string::npos) << entry.path;
    // Only the bare file name is searched. For example "/assets/pages-X.js" becomes "pages-X.js".
    const std::string file(entry.path.substr(entry.path.rfind('/') + 1));
    EXPECT_NE(scripts.find(file), std::string::npos) << entry.path;
  }
}

// The local fonts behind the web-font service: the style sheet names each by its path, each is
// in the table as a whole WOFF2 file, and every path the sheet names is in the table.
TEST(Assets, StyleSheetFontsAreEmbeddedFiles) {
  auto entries = shell::iterate_assets(config::kAssetTable);
  std::string css = text_of(entries[1].path);
  ASSERT_FALSE(css.empty());
  std::size_t fonts = 0;
  for (const auto& entry : entries) {
    if (!entry.path.ends_with(".woff2")) continue;
    ++fonts;
    // Only the exact unquoted form url(/path) is accepted.
    EXPECT_NE(css.find("url(" + std::string(entry.path) + ")"), std::string::npos) << entry.path;
    std::string font = text_of(entry.path);
    // "wOF2" is the signature that opens a WOFF2 file.
    EXPECT_TRUE(font.starts_with("wOF2")) << entry.path;
    EXPECT_EQ(shell::asset_content_type(entry.path), "font/woff2");
  }
  EXPECT_GE(fonts, 2u) << "text and icon fonts";
  // Walks every "url(/" in the sheet. at + 4 skips "url(", and the path runs to the next ')'. The
  // search resumes at at + 1.
  for (std::size_t at = css.find("url(/"); at != std::string::npos;
       at = css.find("url(/", at + 1)) {
    // For example, "url(/assets/a.woff2)" found at position p yields "/assets/a.woff2".
    std::string path = css.substr(at + 4, css.find(')', at) - at - 4);
    EXPECT_TRUE(shell::get_asset(config::kAssetTable, path)) << path;
  }
  EXPECT_EQ(css.find("data:font/"), std::string::npos) << "fonts are files, not inlined";
}

TEST(Assets, OnlyExactPathsAreFound) {
  // No case folding, no query or fragment stripping, no slash added or removed: only the exact
  // stored bytes match.
  for (const char* path : {"index.html", "/INDEX.HTML", "/Index.html", "/", "", "/index.html?x=1",
                           "/index.html#top", "/index.htm", "/index.html/", "//index.html"}) {
    EXPECT_FALSE(shell::get_asset(config::kAssetTable, path)) << path;
  }
}

TEST(Assets, ScriptHashesAreTheBase64Sha256OfTheDecompressedScripts) {
  // Built in table order, so page_csp_hashes must return its hashes in that same order.
  std::vector<std::string> expected;
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (!entry.path.ends_with(".js")) continue;
    auto bytes = shell::get_asset(config::kAssetTable, entry.path);
    ASSERT_TRUE(bytes);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes->data(), bytes->size());
    // The sodium macro's length includes the terminating NUL that sodium_bin2base64 writes.
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    expected.push_back("'sha256-" + std::string(b64) + "'");
  }
  ASSERT_EQ(expected.size(), 3u);  // the page's script and the two chunks
  // The page path does not change the result: an unknown page gets the same three hashes.
  for (std::string_view page : {"/index.html", "/not-a-page"}) {
    auto hashes = shell::page_csp_hashes(config::kAssetTable, page);
    ASSERT_EQ(hashes.size(), expected.size());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      EXPECT_EQ(hashes[i], expected[i]);
      // The 53 characters are the quote and "sha256-" (8), 44 base64 characters for a 32-byte
      // digest, and the closing quote (1).
      EXPECT_EQ(hashes[i].size(), 53u);
    }
  }
}

TEST(Assets, CorruptOrTruncatedStreamsGiveNothing) {
  const auto* script = entry_named(".js");
  ASSERT_NE(script, nullptr);
  // The first half of a real compressed script.
  std::vector<std::uint8_t> truncated(script->stored.begin(),
                                      script->stored.begin() + script->stored.size() / 2);
  std::vector<std::uint8_t> garbage(64, 0xff);
  for (const auto& stored : {truncated, garbage}) {
    shell::AssetEntry entry{"/x.js", stored};
    std::uint16_t by_path[1] = {0};
    // A one-entry table whose index holds just entry 0, so the lookup reaches the broken stream.
    shell::AssetTable table{{&entry, 1}, by_path, {}};
    EXPECT_FALSE(shell::get_asset(table, "/x.js"));
  }
}

}  // namespace

namespace {

// A table of its own, so the search meets paths that sort before, between and after its entries
// and share their prefixes.
TEST(Assets, LookupFindsEveryEntryAndNothingBetween) {
  const std::uint8_t empty_stream[] = {0x3b};  // Brotli's empty stream
  const std::vector<std::string> paths = {"/index.html", "/assets/b.css", "/assets/a.js",
                                          "/assets/a.js.map", "/z.svg"};
  std::vector<shell::AssetEntry> entries;
  for (const auto& path : paths) entries.push_back({path, empty_stream});
  // Entry indices in ascending path order: "/assets/a.js" (2), "/assets/a.js.map" (3),
  // "/assets/b.css" (1), "/index.html" (0), "/z.svg" (4).
  const std::uint16_t by_path[] = {2, 3, 1, 0, 4};
  shell::AssetTable table{entries, by_path, {}};
  for (const auto& path : paths) {
    auto bytes = shell::get_asset(table, path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_TRUE(bytes->empty()) << path;
  }
  // Prefixes of stored paths, near misses on both sides, and "~", which sorts after every stored
  // path because '~' follows '/' in byte order.
  for (const char* absent : {"/", "/assets/", "/assets/a", "/assets/a.j", "/assets/a.jsx",
                             "/assets/c.css", "/a", "/zz.svg", "~"}) {
    EXPECT_FALSE(shell::get_asset(table, absent)) << absent;
  }
}

TEST(Assets, BuiltTableIndexesEveryEntryOnceInPathOrder) {
  const auto& table = config::kAssetTable;
  // by_path must be a permutation. Every index is in range and used once, and paths strictly
  // increase, which also rules out duplicate paths.
  ASSERT_EQ(table.by_path.size(), table.entries.size());
  std::vector<bool> seen(table.entries.size(), false);
  for (std::size_t i = 0; i < table.by_path.size(); ++i) {
    ASSERT_LT(table.by_path[i], table.entries.size());
    EXPECT_FALSE(seen[table.by_path[i]]);
    seen[table.by_path[i]] = true;
    if (i > 0) {
      EXPECT_LT(table.entries[table.by_path[i - 1]].path, table.entries[table.by_path[i]].path);
    }
  }
}

}  // namespace
