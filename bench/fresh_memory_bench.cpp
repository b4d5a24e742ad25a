// What a new 2 MiB array costs this machine before any reader copies a byte into it: 2 MiB of
// fresh memory (a new mapping, as a large allocation gets it) filled once, against the same
// 2 MiB filled again in memory already faulted in. Every reply that hands the page a new array
// pays the first; on a virtual machine each first touch of a page is a trap to the host.
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/report.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kSize = 2 * 1024 * 1024;
constexpr int kRounds = 200;

double mb_per_second(double ms) { return kSize / 1e3 / ms; }

}  // namespace

int main() {
  std::vector<char> source(kSize, 7);
  auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    void* fresh = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return 1;
    std::memcpy(fresh, source.data(), kSize);
    munmap(fresh, kSize);
  }
  double fresh_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
  std::vector<char> kept(kSize, 0);
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(kept.data(), source.data(), kSize);
    asm volatile("" : : "r"(kept.data()) : "memory");
  }
  double kept_ms =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
  std::printf("2 MiB filled: fresh memory %.2f ms, memory in use %.3f ms\n", fresh_ms, kept_ms);
  velmora::bench::report("2 MiB of fresh memory, filled (any new array's floor)",
                         mb_per_second(fresh_ms), "MB/s", "the same 2 MiB in memory in use",
                         mb_per_second(kept_ms));
  return 0;
}
