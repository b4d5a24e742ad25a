#!/usr/bin/env bash
# Runs every benchmark of bench/ and prints each figure beside its reference taken in the same
# run, with their ratio (figure / reference):
#   bench/run.sh [only...]        e.g. bench/run.sh download_bench commands_page_bench
# BENCH_CORES=6,7 pins everything to those cores. Builds build/ first (scripts/build.sh). The
# program's benchmarks run under Xvfb with their own platform emulator inside a private network
# namespace (the emulator's ports are fixed), so the run needs `unshare -n` (root, or user
# namespaces). The whole output goes to artifacts/bench-<time>.log; the table is its RESULT lines.
# Figures are only comparable within one run: references are always re-measured beside them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
pin=()
[ -n "${BENCH_CORES:-}" ] && pin=(taskset -c "$BENCH_CORES")

"${pin[@]}" bash scripts/build.sh >/dev/null
mkdir -p artifacts
log="$root/artifacts/bench-$(date -u +%Y%m%d-%H%M%S).log"
: >"$log"

ONLY=("$@")
wanted() {
  [ ${#ONLY[@]} -eq 0 ] && return 0
  for only in "${ONLY[@]}"; do [ "$only" = "$1" ] && return 0; done
  return 1
}

# Native benchmarks: the commands' own work, without a window.
for binary in build/bench/*_bench; do
  name="$(basename "$binary")"
  wanted "$name" || continue
  echo "== $name" | tee -a "$log"
  (cd build/bench && "${pin[@]}" "./$name") 2>&1 | tee -a "$log" || echo "RESULT $name failed | | | | " | tee -a "$log"
done

# Program benchmarks: the real build/velmora (and WebKitGTK's own programs as references).
program=()
for script in bench/*.mjs; do
  name="$(basename "$script" .mjs)"
  # A lane of watch_together_freeze.sh runs only under that script's namespaces and pressure.
  case "$name" in *_support|*_lane|report) continue ;; esac
  wanted "$name" || continue
  program+=("$name")
done
if [ ${#program[@]} -gt 0 ]; then
  "${pin[@]}" unshare -n bash -c '
    set -u
    ip link set lo up
    source scripts/xvfb.sh
    source scripts/emulator.sh
    unset DISPLAY
    start_xvfb_if_needed
    start_platform_emulator /tmp/velmora-bench-emulator-$$.log >/dev/null
    export VELMORA_BINARY="$PWD/build/velmora"
    for name in "$@"; do
      echo "== $name"
      node "bench/$name.mjs" 2>&1 || echo "RESULT $name failed | | | | "
    done
    stop_platform_emulator
    stop_xvfb
  ' bench "${program[@]}" 2>&1 | tee -a "$log"
fi

echo
echo "Figures taken on $(hostname) ($(nproc) cores, load $(cut -d" " -f1-3 /proc/loadavg)); a shared"
echo "machine moves them, the ratios less so. Log: ${log#$root/}"
grep '^RESULT ' "$log" | sed 's/^RESULT //' | awk -F' [|] ' '
  BEGIN { printf "%-58s %14s   %-40s %14s %8s\n", "figure", "value", "reference (same run)", "value", "ratio" }
  { printf "%-58s %14s   %-40s %14s %8s\n", $1, $2, $3, $4, $5 }'
