#!/usr/bin/env bash
# Configures and builds the one sanitized build that both the unit tests under ASan+UBSan and the
# libFuzzer target come from: clang, AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's
# coverage hooks (which the sanitizer runtime answers in binaries not linked with libFuzzer).
#   scripts/sanitized-build.sh [targets...]    (default: unit_tests dispatch_fuzz; folder: build-sanitize
#                                               or $VELMORA_SANITIZED_BUILD)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMORA_SANITIZED_BUILD:-$root/build-sanitize}"
[ $# -gt 0 ] || set -- unit_tests dispatch_fuzz
if [ ! -f "$build/build.ninja" ]; then
  # Light debug information (line tables) keeps the stack traces and halves the compile time.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-O1 -gline-tables-only -fsanitize=fuzzer-no-link" \
    -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -fsanitize=fuzzer-no-link" \
    -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$build" "$@"
