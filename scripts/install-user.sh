#!/usr/bin/env bash
# Installs the program for this user only, from the per-user package (scripts/package.sh), and
# makes it the handler of "velm:" links, so the sign-in that ends in the browser comes back to it:
#   scripts/install-user.sh [velmora-….tar.gz]      install (or replace) it
#   scripts/install-user.sh --uninstall             take it out again (the user's data stays)
# The program goes to ~/.local/bin, its desktop entry, icons and metainfo to $XDG_DATA_HOME
# (~/.local/share). Installed this way the executable belongs to the user, so the self-updater can
# replace it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
id="net.velmora.papp"
scheme="x-scheme-handler/velm"
bin_dir="$HOME/.local/bin"
data_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
config_dir="${XDG_CONFIG_HOME:-$HOME/.config}"
# Everything an install places, relative to bin_dir's and data_dir's parents as in the package.
files=(
  "bin/velmora"
  "lib/velmora/web-extensions/libvelmora_local_bytes.so"
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/32x32/apps/$id.png"
  "share/icons/hicolor/128x128/apps/$id.png"
  "share/icons/hicolor/256x256/apps/$id.png"
)

target_of() {
  case "$1" in
    bin/*) echo "$bin_dir/${1#bin/}" ;;
    # Where the program looks for its web process extension: ../lib/velmora beside bin/.
    lib/*) echo "$(dirname "$bin_dir")/$1" ;;
    share/*) echo "$data_dir/${1#share/}" ;;
  esac
}

# The desktop caches are refreshed only where this user already has them.
refresh_caches() {
  if command -v update-desktop-database >/dev/null 2>&1 && [ -f "$data_dir/applications/mimeinfo.cache" ]; then
    update-desktop-database -q "$data_dir/applications" || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$data_dir/icons/hicolor/icon-theme.cache" ]; then
    gtk-update-icon-cache -q -f "$data_dir/icons/hicolor" || true
  fi
}

uninstall() {
  for file in "${files[@]}"; do rm -f "$(target_of "$file")"; done
  # Only this program's association goes; the user's other choices stay as they were.
  local list="$config_dir/mimeapps.list"
  if [ -f "$list" ]; then
    sed -i -e "\\|^$scheme=$id\\.desktop;\\?\$|d" "$list"
    # A list left with no choice at all in it is the one the install made.
    grep -q -v -e '^[[:space:]]*$' -e '^\[.*\][[:space:]]*$' "$list" || rm -f "$list"
  fi
  refresh_caches
  echo "install-user: removed velmora (its data in $data_dir/$id is kept)"
}

install() {
  local package="${1:-}"
  if [ -z "$package" ]; then
    package="$(ls "$root"/build/packages/velmora-*.tar.gz 2>/dev/null | tail -n 1 || true)"
  fi
  [ -f "$package" ] || { echo "install-user: no package found; run scripts/package.sh or name the .tar.gz" >&2; exit 1; }
  command -v xdg-mime >/dev/null 2>&1 || { echo "install-user: xdg-mime is missing (package xdg-utils)" >&2; exit 1; }
  # Not local: the EXIT trap runs after this function has returned.
  unpacked="$(mktemp -d)"
  trap 'rm -rf "$unpacked"' EXIT
  tar -xzf "$package" -C "$unpacked"
  for file in "${files[@]}"; do
    [ -f "$unpacked/$file" ] || { echo "install-user: $package holds no $file" >&2; exit 1; }
  done
  local program="$bin_dir/velmora"
  # The desktop entry quotes the path; these characters would need escapes that launchers differ on.
  case "$program" in
    *[\"\`\$\\]* | *$'\n'*) echo "install-user: cannot name $program in a desktop entry" >&2; exit 1 ;;
  esac
  for file in "${files[@]}"; do
    local target mode=644
    target="$(target_of "$file")"
    [ "$file" = bin/velmora ] && mode=755
    mkdir -p "$(dirname "$target")"
    # A new file renamed over the old one: a running program keeps its own executable.
    cp "$unpacked/$file" "$target.new"
    chmod "$mode" "$target.new"
    mv -f "$target.new" "$target"
  done
  # The package's entry names the program where the package was built to go; here it is the user's.
  local entry="$data_dir/applications/$id.desktop" line
  while IFS= read -r line; do
    case "$line" in
      Exec=*) printf 'Exec="%s" %%u\n' "$program" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$entry" >"$entry.new"
  mv -f "$entry.new" "$entry"
  refresh_caches
  XDG_DATA_HOME="$data_dir" XDG_CONFIG_HOME="$config_dir" xdg-mime default "$id.desktop" "$scheme"
  echo "install-user: installed $program; velm: links open it"
}

case "${1:-}" in
  --uninstall) uninstall ;;
  -h | --help) sed -n '2,8p' "$0" ;;
  *) install "${1:-}" ;;
esac
