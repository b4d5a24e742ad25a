#!/usr/bin/env bash
# Builds the dispatch fuzz target with clang (libFuzzer, AddressSanitizer, UBSan) and runs it for
# a fixed time. Exits non-zero when the fuzzer finds a crash, a hang or an unanswered call.
#   scripts/fuzz.sh [seconds]        (default 60; the target comes from scripts/sanitized-build.sh)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_SANITIZED_BUILD:-$root/build-sanitize}"
seconds="${1:-60}"

VELMORA_SANITIZED_BUILD="$build" bash "$root/scripts/sanitized-build.sh" dispatch_fuzz

# The fuzzer adds what it finds to a scratch copy of the seeds; crash inputs land in artifacts/.
corpus="$(mktemp -d)"
export VELMORA_FUZZ_SANDBOX="$(mktemp -d)"
trap 'rm -rf "$corpus" "$VELMORA_FUZZ_SANDBOX"' EXIT
cp "$root"/tests/fuzz/corpus/* "$corpus"/
artifacts="$root/artifacts/fuzz"
mkdir -p "$artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
"$build/tests/fuzz/dispatch_fuzz" \
  -max_total_time="$seconds" -timeout=90 -rss_limit_mb=4096 -max_len=4096 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
