#!/usr/bin/env bash
# Packs the program of a finished build folder into a .deb and a per-user .tar.gz (in
# <folder>/packages), without building anything: scripts/package.sh [folder]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
[ -x "$dir/velmora" ] || { echo "package: no program in $dir; run scripts/build.sh first" >&2; exit 1; }
# CPack installs the folder as it is: its install step builds nothing first (see CMakeLists.txt).
cpack --config "$dir/CPackConfig.cmake" -B "$dir/packages" >/dev/null
ls "$dir"/packages/velmora*.deb "$dir"/packages/velmora*.tar.gz
