// download_file_from_url of a 64 MiB body from a loopback server, against `curl -o` of the same
// URL in the same run. Prints MB/s of each.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "src/lib/commands/download.hpp"
#include "tests/unit/loopback_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodySize = 64 * 1024 * 1024;
constexpr int kRounds = 5;

double mb_per_second(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const fs::path data = fs::path(folder) / "net.velmora.papp";

  std::string body(kBodySize, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) & 0xFF);
  velmora::testing::LoopbackServer server;
  server.route("/big.ts", [&](velmora::testing::Responder& r) { r.respond(200, body); });
  server.start();
  const std::string url = server.url("/big.ts");

  // Warm-up of both, so neither pays for first-time set-up.
  (void)velmora::download_file_from_url(data, "frags", "warm.ts", url);
  // Each round stores a new name, as segment downloads do.
  auto curl = [&](int round) {
    const auto target = fs::path(folder) / ("curl-" + std::to_string(round) + ".ts");
    return std::system(("curl -s -o " + target.string() + " " + url).c_str()) == 0;
  };
  if (!curl(-1)) std::puts("curl failed (is it installed?)");

  Clock::duration ours{}, theirs{};
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    auto size = velmora::download_file_from_url(data, "frags", std::to_string(i) + ".ts", url);
    ours += Clock::now() - start;
    if (!size || size.value() != 64.0) {
      std::printf("download failed: %s\n", size ? "wrong size" : size.error().c_str());
      return 1;
    }
    start = Clock::now();
    if (!curl(i)) return 1;
    theirs += Clock::now() - start;
  }
  std::printf("download_file_from_url, 64 MiB from loopback, %d rounds\n", kRounds);
  std::printf("  download_file_from_url: %8.1f MB/s\n", mb_per_second(kBodySize * kRounds, ours));
  std::printf("  curl -o:                %8.1f MB/s\n", mb_per_second(kBodySize * kRounds, theirs));
  server.stop();
  fs::remove_all(folder);
  return 0;
}
