// read_local_file of a 2 MiB segment through the command handler: the reply as bytes (what the
// page gets as a Uint8Array) against the same bytes encoded as a JSON array of numbers, the
// form the page would otherwise have to parse. Prints MB/s of each and their ratio.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "bench/report.hpp"
#include "shell/app/app.hpp"
#include "src/lib/discord_rpc.hpp"
#include "src/lib/dispatch.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shell::Json;

constexpr std::size_t kFileSize = 2 * 1024 * 1024;
constexpr int kRounds = 40;

// One read_local_file call, waited for; returns the reply.
shell::CommandReply read_once(shell::App& app, const std::string& path) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<shell::CommandReply> reply;
  shell::ReplyRoute route([&](shell::CommandReply r) {
    std::lock_guard lock(mutex);
    reply = std::move(r);
    done.notify_all();
  });
  velmora::dispatch_command(
      {"read_local_file", Json{{"path", path}}, {&app, "main", "main"}, route, {}});
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return reply.has_value(); });
  return std::move(*reply);
}

double mb_per_second(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(took).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  // The command reads inside the data folder only.
  ::setenv("XDG_DATA_HOME", folder, 1);
  const fs::path data = fs::path(folder) / "net.velmora.papp" / "frags";
  fs::create_directories(data);
  const std::string path = (data / "segment.ts").string();
  {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < kFileSize; ++i) out.put(static_cast<char>((i * 131) & 0xFF));
  }
  auto builder = shell::new_app_builder();
  shell::manage_state(builder, std::make_shared<velmora::DiscordRPC>());
  shell::CompiledContext context;
  context.configuration.identifier = "net.velmora.papp";
  auto app =
      std::make_unique<shell::App>(std::move(builder), std::move(context), shell::LaunchInfo{});

  // Bytes reply: read, then the one copy the web view makes into the page's buffer.
  std::size_t checksum = 0;
  auto start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    auto reply = read_once(*app, path);
    if (reply.bytes.size() != kFileSize) {
      std::printf("read_local_file failed: %s\n", reply.value.dump().c_str());
      return 1;
    }
    std::vector<std::uint8_t> page(reply.bytes.begin(), reply.bytes.end());
    checksum += page.size();
  }
  auto bytes_took = Clock::now() - start;

  // JSON number array: read, encode, serialise, and parse it back as the page would.
  std::size_t json_chars = 0;
  start = Clock::now();
  for (int i = 0; i < kRounds; ++i) {
    auto reply = read_once(*app, path);
    std::string text = Json(reply.bytes).dump();
    json_chars = text.size();
    auto parsed = Json::parse(text);
    std::vector<std::uint8_t> page = parsed.get<std::vector<std::uint8_t>>();
    checksum += page.size();
  }
  auto json_took = Clock::now() - start;

  const double bytes_rate = mb_per_second(kFileSize * kRounds, bytes_took);
  const double json_rate = mb_per_second(kFileSize * kRounds, json_took);
  std::printf("read_local_file, 2 MiB file, %d rounds (native side)\n", kRounds);
  std::printf("  bytes reply:        %8.1f MB/s\n", bytes_rate);
  std::printf("  JSON number array:  %8.1f MB/s  (%zu characters per reply, %.2f per byte)\n",
              json_rate, json_chars, static_cast<double>(json_chars) / kFileSize);
  std::printf("  ratio:              %8.1f x\n", bytes_rate / json_rate);
  std::printf("  (checksum %zu)\n", checksum);
  velmora::bench::report("read_local_file 2 MiB, native side: bytes reply", bytes_rate, "MB/s",
                         "JSON number array", json_rate);
  app.reset();
  fs::remove_all(folder);
  return 0;
}
