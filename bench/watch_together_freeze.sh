#!/usr/bin/env bash
# The watch-together follower's freeze under pressure: several lanes side by side, each in a
# network namespace of its own (its own platform emulator on the fixed ports, its own Xvfb),
# pinned with its stress-ng to its own cores; each lane runs fresh two-program sessions of follow
# steps (bench/watch_together_freeze_lane.mjs) and saves the stacks and console of a follower
# that stops answering. Prints the figures of each lane and their sum; asserts nothing.
#   bench/watch_together_freeze.sh                      three lanes on cores 2,3 4,5 6,7, 20 min
#   FREEZE_LANES="2,3 4,5" FREEZE_MINUTES=40 bench/watch_together_freeze.sh
# FREEZE_STRESS=0 runs without stress-ng; FREEZE_STEPS caps the follow steps of each lane;
# FREEZE_SESSION_STEPS sets the follow steps of one session (each after a fresh join or a
# reload). Needs root (unshare -n, gdb on the web processes). Builds build/ first. To stop early,
# send SIGTERM to the lanes' node processes: each prints its figures and cleans up.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
lanes="${FREEZE_LANES:-2,3 4,5 6,7}"
minutes="${FREEZE_MINUTES:-20}"
stress="${FREEZE_STRESS:-1}"

# The benchmark's own tools, the way scripts/deps.sh installs the project's: only when missing.
missing=()
for package in stress-ng gdb; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "freeze bench: installing ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "${FREEZE_NO_BUILD:-0}" = 1 ] || bash scripts/build.sh build >/dev/null
# Once here: the lanes would race each other making the emulator's certificates and media.
bash tools/platform-emulator/scripts/setup.sh >/dev/null

out="$root/artifacts/freeze-$(date -u +%Y%m%d-%H%M%S)"
mkdir -p "$out"
echo "freeze bench: lanes on cores $lanes, $minutes min, stress-ng $([ "$stress" = 1 ] && echo on || echo off); output in ${out#$root/}"

pids=()
index=0
for cores in $lanes; do
  index=$((index + 1))
  name="lane$index"
  FREEZE_LANE="$name" FREEZE_MINUTES="$minutes" FREEZE_OUT="$out" VELMORA_BINARY="$root/build/velmora" \
    STRESS="$stress" taskset -c "$cores" unshare -n bash -c '
    set -u
    ip link set lo up
    source scripts/xvfb.sh
    unset DISPLAY
    start_xvfb_if_needed
    stress_pid=""
    scratch=""
    # stress-ng and Xvfb end with the lane, however it ends.
    trap '"'"'[ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null; [ -n "$scratch" ] && rm -rf "$scratch"; stop_xvfb'"'"' EXIT
    if [ "$STRESS" = 1 ]; then
      # On the lane'"'"'s own cores (it inherits the pinning), bounded in time like the lane.
      scratch="$(mktemp -d)"
      stress-ng --cpu 3 --io 1 --vm 1 --vm-bytes 1G --hdd 1 --hdd-bytes 256M --temp-path "$scratch" \
        --timeout "$((FREEZE_MINUTES + 15))m" --quiet &
      stress_pid=$!
    fi
    node bench/watch_together_freeze_lane.mjs
  ' >"$out/$name.log" 2>&1 &
  pids+=($!)
  # Xvfb picks its display by lock file; a start apart keeps the lanes from trying the same one.
  sleep 3
done

# The load each lane ran under, sampled from the machine (one figure for all lanes).
(
  while :; do
    echo "$(date -u +%H:%M:%S) $(cut -d' ' -f1-3 /proc/loadavg)" >>"$out/load.log"
    sleep 30
  done
) &
sampler=$!
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
kill "$sampler" 2>/dev/null || true

echo
grep -h '^LANE ' "$out"/lane*.log || true
for totals in "$out"/lane*-totals.json; do [ -f "$totals" ] && { cat "$totals"; echo; }; done | node -e '
  const sum = {};
  for (const line of require("fs").readFileSync(0, "utf8").trim().split("\n").filter(Boolean)) {
    for (const [k, v] of Object.entries(JSON.parse(line))) sum[k] = (sum[k] ?? 0) + v;
  }
  console.log(`all lanes: ${JSON.stringify(sum)}`);'
node --input-type=module -e 'import { print_folder_table } from "./bench/freeze_calls_support.mjs"; print_folder_table(process.argv[1]);' "$out"
echo "load (1, 5, 15 min) over the run: $(awk '{print $2}' "$out/load.log" | sort -n | sed -n '1p;$p' | paste -sd- -) (1-min range); stacks and consoles: ${out#$root/}"
exit $status
