#!/usr/bin/env bash
# Builds the program and starts it against the local platform emulator.
# Without a display it runs under Xvfb, saves a screenshot once the page has loaded, prints the
# screenshot's path and keeps running until interrupted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/emulator.sh
source scripts/xvfb.sh

bash scripts/deps.sh
bash scripts/build.sh "$root/build"

cleanup() { stop_platform_emulator; stop_xvfb; }
trap cleanup EXIT
trap 'exit 130' INT TERM
start_platform_emulator "$root/build/emulator.log"

if [ -n "${DISPLAY:-}" ]; then
  "$root/build/velmora" "$@"
else
  start_xvfb_if_needed
  echo "run: no display; running under Xvfb on $DISPLAY"
  node scripts/run-headless.mjs "$@"
fi
