#!/usr/bin/env bash
# Builds everything and runs every test: C++ unit tests (also under ASan+UBSan), the web
# interface's unit tests, the emulator's tests, the end-to-end tests of the real program under
# Xvfb against the emulator, and a short fuzzing run. Exits non-zero when any step fails.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/emulator.sh
source scripts/xvfb.sh
export VELMORA_ARTIFACTS="$root/artifacts"
export NO_COLOR=1 FORCE_COLOR=0
mkdir -p "$VELMORA_ARTIFACTS"

bash scripts/deps.sh || exit 1
failed=()
started=$SECONDS
step() {
  local name="$1" from=$SECONDS
  shift
  echo "=== $name"
  if "$@"; then
    echo "=== $name: ok ($((SECONDS - from)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - from)) s)"
    failed+=("$name")
  fi
}

step "build" bash scripts/build.sh "$root/build" || true
[ ${#failed[@]} -eq 0 ] || { echo "the build failed"; exit 1; }
step "build (sanitized: unit tests under asan+ubsan, fuzz target)" bash scripts/sanitized-build.sh
step "unit tests" ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
step "unit tests (asan+ubsan)" env ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$(nproc)"
step "web unit tests" bash -c "cd '$root/web' && npx vitest run"
step "emulator tests" bash -c "cd '$root/tools/platform-emulator' && npm test --silent"

trap 'stop_platform_emulator; stop_xvfb' EXIT
start_xvfb_if_needed
if start_platform_emulator "$root/build/emulator-test.log"; then
  step "end-to-end tests" bash -c "cd '$root/tests/e2e' && node --test --test-concurrency=1 --test-timeout=300000 ./*.test.mjs"
else
  failed+=("emulator start")
fi
stop_platform_emulator

if [ -x scripts/fuzz.sh ]; then
  step "fuzzing" bash scripts/fuzz.sh
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "failed steps: ${failed[*]}"
  exit 1
fi
echo "all test steps passed ($((SECONDS - started)) s)"
