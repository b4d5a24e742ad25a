#!/usr/bin/env bash
# Installs what building, running and testing need, and nothing twice: Debian packages through
# apt-get (only when one is missing) and the npm packages of each Node project from its lock.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  # build
  cmake ninja-build g++ pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev nlohmann-json3-dev libcurl4-openssl-dev
  libbrotli-dev libsodium-dev libgtest-dev libgmock-dev libcpp-httplib-dev
  # the web interface's local fonts: cut with fontTools, written as WOFF2 (Brotli)
  python3-fonttools python3-brotli
  # fuzzing (libFuzzer comes with clang)
  clang
  # running headless, WebDriver, video playback (H.264/AAC over MSE)
  xvfb xauth openbox imagemagick librsvg2-bin webkit2gtk-driver
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-gl
  # the web processes' sandbox
  bubblewrap xdg-dbus-proxy
  # desktop integration: packages, their validators, and the desktop's own tools the tests use
  dpkg-dev desktop-file-utils appstream xdg-utils x11-utils xclip xdotool
  # a private system bus for the tests of what the shell hears on it (a resume from sleep)
  dbus-daemon
  # a wall clock moved as a suspend moves it, and logind played on that bus (through GIO), for
  # the tests of a night or a week asleep
  faketime python3-gi gir1.2-glib-2.0
  # the platform emulator and its test media, certificates and update signatures
  ffmpeg openssl ca-certificates minisign
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm ci only when the lock changed since the last install.
for project in web tests/e2e tools/platform-emulator; do
  dir="$root/$project"
  [ -f "$dir/package-lock.json" ] || continue
  stamp="$dir/node_modules/.velmora-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "deps: npm ci in $project"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
