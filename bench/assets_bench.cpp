// get_asset of the script: decompression time per call and throughput. Prints figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/report.hpp"
#include "config/assets_table.hpp"
#include "shell/assets/assets.hpp"

// Only the last entry whose path ends in ".js" is kept, so with several scripts the one latest in
// table order is timed; with none, the program returns 1 and prints nothing.
int main() {
  const shell::AssetEntry* script = nullptr;
  for (const auto& entry : shell::iterate_assets(config::kAssetTable)) {
    if (entry.path.ends_with(".js")) script = &entry;
  }
  if (!script) return 1;
  std::vector<double> times;
  std::size_t size = 0;
  for (int i = 0; i < 200; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto bytes = shell::get_asset(config::kAssetTable, script->path);
    auto end = std::chrono::steady_clock::now();
    // A missing asset counts as 0 bytes, and size keeps only the last call's result, which the
    // throughput figure uses.
    size = bytes ? bytes->size() : 0;
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 200 sorted samples the median is times[100] and the p90 is times[180].
  double median = times[times.size() / 2];
  std::printf("get_asset %.*s: %zu bytes stored, %zu bytes decompressed\n",
              static_cast<int>(script->path.size()), script->path.data(), script->stored.size(),
              size);
  std::printf("get_asset median %.1f us, p90 %.1f us, %.1f MB/s\n", median,
              times[times.size() * 9 / 10], size / median);
  velmora::bench::report("get_asset of the script, decompressed", size / median, "MB/s");
  return 0;
}
