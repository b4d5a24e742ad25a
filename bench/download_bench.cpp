// download_file_from_url over loopback against `curl -o` of the same URL in the same run:
//  - MB/s of a 64 MiB body;
//  - how much the process's resident memory grows while a 1 GiB body is stored (the server
//    sends it from one 1 MiB piece, so the growth is the download's own), beside curl's whole
//    peak resident size for the same body.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/report.hpp"
#include "src/lib/commands/download.hpp"
#include "tests/unit/loopback_server.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodySize = 64 * 1024 * 1024;
constexpr std::size_t kPiece = 1024 * 1024;
constexpr std::size_t kLargePieces = 1024;  // 1 GiB
constexpr int kRounds = 5;

double mb_per_second(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

// A "VmRSS:"-style line of /proc/self/status, in MiB.
double status_mib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kib = 0;
      status >> kib;
      return kib / 1024;
    }
  }
  return 0;
}

}  // namespace

int main() {
  char folder[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const fs::path data = fs::path(folder) / "net.velmora.papp";

  std::string body(kBodySize, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131) & 0xFF);
  const std::string_view piece = std::string_view(body).substr(0, kPiece);
  velmora::testing::LoopbackServer server;
  server.route("/big.ts", [&](velmora::testing::Responder& r) { r.respond(200, body); });
  server.route("/huge.ts", [&](velmora::testing::Responder& r) {
    if (!r.head(200, kPiece * kLargePieces)) return;
    for (std::size_t i = 0; i < kLargePieces; ++i) {
      if (!r.write(piece)) return;
    }
  });
  server.start();
  const std::string url = server.url("/big.ts");

  // Warm-up of both, so neither pays for first-time set-up.
  (void)velmora::download_file_from_url(data, "frags", "warm.ts", url);
  // Each round stores a new name, as segment downloads do.
  auto curl = [&](const std::string& name, const std::string& from) {
    const auto target = fs::path(folder) / name;
    bool ok = std::system(("curl -s -o " + target.string() + " " + from).c_str()) == 0;
    fs::remove(target);
    return ok;
  };
  if (!curl("curl-warm.ts", url)) std::puts("curl failed (is it installed?)");

  Clock::duration ours{}, theirs{};
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    auto size = velmora::download_file_from_url(data, "frags", std::to_string(i) + ".ts", url);
    ours += Clock::now() - start;
    if (!size || size.value() != 64.0) {
      std::printf("download failed: %s\n", size ? "wrong size" : size.error().c_str());
      return 1;
    }
    fs::remove(data / "frags" / (std::to_string(i) + ".ts"));
    start = Clock::now();
    if (!curl("curl-" + std::to_string(i) + ".ts", url)) return 1;
    theirs += Clock::now() - start;
  }
  std::printf("download_file_from_url, 64 MiB from loopback, %d rounds\n", kRounds);
  velmora::bench::report("download_file_from_url 64 MiB", mb_per_second(kBodySize * kRounds, ours),
                         "MB/s", "curl -o", mb_per_second(kBodySize * kRounds, theirs));

  // Resident growth for a 1 GiB body: the peak is reset first, then compared with what the
  // process held before the call.
  const std::string huge = server.url("/huge.ts");
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const double before = status_mib("VmRSS:");
  auto size = velmora::download_file_from_url(data, "frags", "huge.ts", huge);
  const double grew = status_mib("VmHWM:") - before;
  fs::remove(data / "frags" / "huge.ts");
  if (!size || size.value() != 1024.0) {
    std::printf("1 GiB download failed: %s\n", size ? "wrong size" : size.error().c_str());
    return 1;
  }
  if (!curl("curl-huge.ts", huge)) return 1;
  struct rusage children {};
  ::getrusage(RUSAGE_CHILDREN, &children);
  velmora::bench::report("download_file_from_url 1 GiB: resident growth", grew, "MiB",
                         "curl -o: whole peak resident",
                         static_cast<double>(children.ru_maxrss) / 1024);
  server.stop();
  fs::remove_all(folder);
  return 0;
}
