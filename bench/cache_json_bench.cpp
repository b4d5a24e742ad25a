// 1,000 write_json + read_json pairs of a 50 KiB text through the command handler, on the
// calling thread as the main loop runs them. Prints calls per second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/report.hpp"
#include "shell/app/app.hpp"
#include "src/lib/discord_rpc.hpp"
#include "src/lib/dispatch.hpp"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using shell::Json;
// Each pair is two commands, so the rate printed below counts 2 * kPairs calls.
constexpr int kPairs = 1000;
}  // namespace

int main() {
  // mkdtemp fills in the XXXXXX in place, so folder holds the real path; as XDG_DATA_HOME it holds
  // every file write_json creates, and it is deleted at the end.
  char folder[] = "/tmp/velmora-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  ::setenv("XDG_DATA_HOME", folder, 1);
  auto builder = shell::new_app_builder();
  shell::manage_state(builder, std::make_shared<velmora::DiscordRPC>());
  shell::CompiledContext context;
  // The identifier names the folder under XDG_DATA_HOME where the commands keep their data.
  context.configuration.identifier = "net.velmora.papp";
  auto app =
      std::make_unique<shell::App>(std::move(builder), std::move(context), shell::LaunchInfo{});

  std::string text = "[";
  while (text.size() < 50 * 1024) text += "{\"id\":12345,\"title\":\"Название серии\"},";
  // The trailing comma left by the last element becomes the closing bracket, so the text is a
  // valid JSON array.
  text.back() = ']';

  int failures = 0;
  auto call = [&](const char* command, Json args) {
    // Any reply with ok false adds one to failures, which also decides the exit code.
    shell::ReplyRoute route([&](shell::CommandReply reply) { failures += reply.ok ? 0 : 1; });
    velmora::dispatch_command({command, std::move(args), {app.get(), "main", "main"}, route, {}});
  };
  auto start = Clock::now();
  for (int i = 0; i < kPairs; ++i) {
    // Each pair writes the file and then reads the same file back, so every read sees the text
    // just written.
    call("write_json", Json{{"filename", "animes.json"}, {"data", text}});
    call("read_json", Json{{"filename", "animes.json"}});
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("write_json + read_json, 50 KiB text, %d pairs (native side)\n", kPairs);
  // Worked example: 1000 pairs in 0.5 s print 4000 calls/s and 500 µs per pair.
  std::printf("  %8.0f calls/s  (%.1f µs per pair), %d failures\n", 2 * kPairs / seconds,
              seconds / kPairs * 1e6, failures);
  velmora::bench::report("write_json + read_json 50 KiB, native side", 2 * kPairs / seconds,
                         "calls/s");
  // The App is destroyed first; only then is the temporary folder with animes.json deleted.
  app.reset();
  fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}
