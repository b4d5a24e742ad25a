// Preloaded into the program by bench/main_loop_stall_bench.mjs; never part of what the build
// ships. In the process whose executable is named $VELMORA_STALL_PROGRAM it adds a 5 ms timeout
// to the default main context, which the program's GTK loop runs, and appends every gap between
// two ticks longer than 20 ms to $VELMORA_STALL_LOG as "<CLOCK_MONOTONIC ms> <gap ms>\n": the
// loop was held by something for that long. Other processes (the WebDriver that starts the
// program) are left alone, and the program's own children do not inherit the preload.
#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr guint kPeriodMs = 5;
constexpr gint64 kReportedUs = 20'000;

struct Probe {
  int fd = -1;
  gint64 last = 0;
};

gboolean tick(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  const gint64 now = g_get_monotonic_time();
  const gint64 gap = now - probe->last;
  probe->last = now;
  if (gap > kReportedUs) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "%lld %lld\n", static_cast<long long>(now / 1000),
                          static_cast<long long>(gap / 1000));
    if (n > 0) (void)!::write(probe->fd, line, static_cast<std::size_t>(n));
  }
  return G_SOURCE_CONTINUE;
}

[[gnu::constructor]] void start_probe() {
  const char* program = std::getenv("VELMORA_STALL_PROGRAM");
  const char* log = std::getenv("VELMORA_STALL_LOG");
  if (!program || !log) return;
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.filename() != program) return;
  ::unsetenv("LD_PRELOAD");
  static Probe probe;
  probe.fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (probe.fd < 0) return;
  probe.last = g_get_monotonic_time();
  // A first line of gap 0, so the benchmark knows the probe runs in the program.
  char line[64];
  int n = std::snprintf(line, sizeof line, "%lld 0\n", static_cast<long long>(probe.last / 1000));
  if (n > 0) (void)!::write(probe.fd, line, static_cast<std::size_t>(n));
  g_timeout_add(kPeriodMs, &tick, &probe);
}

}  // namespace
