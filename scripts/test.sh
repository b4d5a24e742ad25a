#!/usr/bin/env bash
# Builds everything and runs every test: C++ unit tests (also under ASan+UBSan), the web
# interface's lint and unit tests, the emulator's tests, the end-to-end tests of the real program
# under Xvfb against the emulator, and a short fuzzing run. Exits non-zero when any step fails.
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
failed_logs=()
started=$SECONDS
logs="$VELMORA_ARTIFACTS/logs"
mkdir -p "$logs"
# Each step's output goes to the console and to its own log, so the summary at the end can
# repeat what a failed step said: a CI console keeps only its last lines.
step() {
  local name="$1" from=$SECONDS log
  log="$logs/$(echo "$name" | tr -c 'a-z0-9\n' '_' | cut -c1-40).log"
  shift
  echo "=== $name"
  if "$@" 2>&1 | tee "$log"; then
    echo "=== $name: ok ($((SECONDS - from)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - from)) s)"
    failed+=("$name")
    failed_logs+=("$log")
  fi
}
# What a failed step's log says about the failure: the test runner's failing cases with their
# messages when it prints them (node's TAP "not ok" blocks, ctest's list), else its last lines.
summarize_failure() {
  local log="$1"
  if grep -q '^ *not ok' "$log"; then
    awk '/^ *not ok/ {show = 45} show > 0 {print; show--}' "$log" | head -n 400
  elif grep -q 'The following tests FAILED' "$log"; then
    sed -n '/The following tests FAILED/,$p' "$log" | head -n 60
  else
    tail -n 60 "$log"
  fi
}

step "build" bash scripts/build.sh "$root/build" || true
[ ${#failed[@]} -eq 0 ] || { echo "the build failed"; exit 1; }
step "build (sanitized: unit tests under asan+ubsan, fuzz target)" bash scripts/sanitized-build.sh
step "unit tests" ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
step "unit tests (asan+ubsan)" env ASAN_OPTIONS=detect_leaks=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$(nproc)"
# ESLint's recommended rules and React's hook rules (web/eslint.config.js): a name used without its
# import, a stale effect dependency.
step "web lint" bash -c "cd '$root/web' && npx eslint --max-warnings 0 ."
step "web unit tests" bash -c "cd '$root/web' && npx vitest run"
step "emulator tests" bash -c "cd '$root/tools/platform-emulator' && npm test --silent"

trap 'stop_platform_emulator; stop_xvfb' EXIT
start_xvfb_if_needed
if start_platform_emulator "$root/build/emulator-test.log"; then
  step "end-to-end tests" bash -c "cd '$root/tests/e2e' && node --test --test-reporter=tap --test-concurrency=1 --test-timeout=300000 ./*.test.mjs"
  # Run by root, the sandboxed web process keeps uid 0: the sandbox test once more as a normal
  # user (a throw-away one), whose web process gets the user namespace that real users' get.
  if [ "$(id -u)" = 0 ]; then
    step "end-to-end sandbox test as a normal user" \
      bash scripts/e2e-as-user.sh tests/e2e/web_process_sandbox.test.mjs
  fi
else
  failed+=("emulator start")
fi
stop_platform_emulator

if [ -x scripts/fuzz.sh ]; then
  # libFuzzer's progress lines run to thousands; they stay in the log, the console gets the end.
  step "fuzzing" bash -c "bash scripts/fuzz.sh > '$logs/fuzz-run.log' 2>&1; rc=\$?; tail -n \$([ \$rc = 0 ] && echo 12 || echo 80) '$logs/fuzz-run.log'; exit \$rc"
fi

if [ ${#failed[@]} -gt 0 ]; then
  for log in "${failed_logs[@]}"; do
    echo "=== what failed in $(basename "$log" .log):"
    summarize_failure "$log"
  done
  echo "failed steps: ${failed[*]}"
  exit 1
fi
echo "all test steps passed ($((SECONDS - started)) s)"
