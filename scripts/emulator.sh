#!/usr/bin/env bash
# Sourced: prepares the platform emulator (test CA, media) and starts it in the background unless
# one already answers. Sets EMULATOR_PID when it started one.
emulator_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tools/platform-emulator" && pwd)"
start_platform_emulator() {
  bash "$emulator_dir/scripts/setup.sh" >/dev/null
  if curl -fsS -o /dev/null "http://127.0.0.1:27800/" 2>/dev/null; then
    echo "emulator: already running"
    return 0
  fi
  local log="${1:-/tmp/velmora-emulator.log}"
  (cd "$emulator_dir" && exec node src/main.js) >"$log" 2>&1 &
  EMULATOR_PID=$!
  for _ in $(seq 1 100); do
    grep -q "platform-emulator ready" "$log" 2>/dev/null && { echo "emulator: ready (log $log)"; return 0; }
    kill -0 "$EMULATOR_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "emulator: did not start; see $log" >&2
  cat "$log" >&2
  return 1
}
stop_platform_emulator() {
  [ -n "${EMULATOR_PID:-}" ] && kill "$EMULATOR_PID" 2>/dev/null && wait "$EMULATOR_PID" 2>/dev/null
  EMULATOR_PID=""
}
