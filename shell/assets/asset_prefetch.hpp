// The entry page and the scripts and style sheets it names, decompressed on the blocking pool as
// soon as the window is being made, so that the page's first requests, which come once the web
// process has started, do not wait for Brotli on the main thread.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/assets.hpp"
#include "shell/base/runtime.hpp"

namespace shell {

class AssetPrefetch {
 public:
  AssetPrefetch() = default;  // prefetches nothing
  // `table` may be null (no assets). `entry_path` as the page asks for it ("/index.html").
  AssetPrefetch(const AssetTable* table, std::string_view entry_path, AsyncRuntime& runtime);

  // The body decompressed ahead for `path`, handed out once and then dropped (a reload
  // decompresses anew, as without prefetching). Absent when nothing was prefetched for `path`,
  // or the entry page does not name it, or it did not decode: the caller then asks the table.
  // Waits for a decompression still under way; the blocking pool grows rather than queue a job
  // behind others, so that is never longer than decompressing anew.
  std::optional<std::vector<std::uint8_t>> take(std::string_view path);

 private:
  std::map<std::string, std::future<std::optional<std::vector<std::uint8_t>>>, std::less<>>
      pending_;
};

}  // namespace shell
