/*
 * Finds an embedded asset by binary search over the path-ordered index and decompresses its Brotli
 * stream through 4096-byte buffers. Unknown paths, decoder failure, truncation and trailing bytes
 * all give nothing. The file also maps extensions to content types and returns the global CSP
 * hashes.
 */
#include "shell/assets/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace shell {

void asset_start_hook(App&) {}

namespace {
const AssetEntry* find_entry(const AssetTable& table, std::string_view path) {
  // An out-of-range index reads as an empty path, so a malformed index table cannot read past
  // entries; the checks after the search still refuse it.
  auto path_of = [&](std::uint16_t index) {
    return index < table.entries.size() ? table.entries[index].path : std::string_view{};
  };
  auto found = std::lower_bound(
      table.by_path.begin(), table.by_path.end(), path,
      [&](std::uint16_t index, std::string_view wanted) { return path_of(index) < wanted; });
  if (found == table.by_path.end() || *found >= table.entries.size()) return nullptr;
  // lower_bound gives the first path not less than the one wanted, so equality must be checked:
  // asking for "/a" where only "/ab" exists lands on "/ab" and is refused.
  if (path_of(*found) != path) return nullptr;
  return &table.entries[*found];
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
}  // namespace

std::optional<std::vector<std::uint8_t>> get_asset(const AssetTable& table, std::string_view path) {
  const AssetEntry* entry = find_entry(table, path);
  if (!entry) return std::nullopt;

  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> output;
  output.reserve(entry->stored.size());
  std::array<std::uint8_t, 4096> in_buffer;
  std::array<std::uint8_t, 4096> out_buffer;
  std::size_t consumed = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = in_buffer.data();
  for (;;) {
    // Input is refilled only when the decoder asks for more, so unread input stays in next_in and
    // avail_in across passes. For example, a 10000-byte stream is fed as 4096, 4096 and then 1808
    // bytes.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (consumed == entry->stored.size()) return std::nullopt;  // truncated stream
      avail_in = std::min(in_buffer.size(), entry->stored.size() - consumed);
      std::copy_n(entry->stored.data() + consumed, avail_in, in_buffer.data());
      consumed += avail_in;
      next_in = in_buffer.data();
    }
    std::size_t avail_out = out_buffer.size();
    std::uint8_t* next_out = out_buffer.data();
    result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out,
                                           &next_out, nullptr);
    // On NEEDS_MORE_OUTPUT the loop goes round without new input; whatever the decoder wrote into
    // out_buffer is appended on each pass.
    output.insert(output.end(), out_buffer.data(), next_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0 || consumed != entry->stored.size()) return std::nullopt;  // trailing data
      return output;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
  }
}

std::span<const AssetEntry> iterate_assets(const AssetTable& table) { return table.entries; }

std::vector<std::string_view> page_csp_hashes(const AssetTable& table, std::string_view) {
  return {table.global_csp_hashes.begin(), table.global_csp_hashes.end()};
}

std::string_view asset_content_type(std::string_view path) {
  auto dot = path.rfind('.');
  // A path with no dot gets an empty extension and so the octet-stream type; "/app.min.js" matches
  // on "js" alone.
  auto ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "json") return "application/json";
  if (ext == "woff2") return "font/woff2";
  if (ext == "ico") return "image/x-icon";
  return "application/octet-stream";
}

}  // namespace shell
