#!/usr/bin/env bash
# Runs end-to-end test files as a normal user, from root: scripts/e2e-as-user.sh <file.test.mjs>...
# Run by root, bubblewrap makes the web process no user namespace and it keeps uid 0; only a
# normal user's program gets the sandbox that real users get. A throw-away user is made for the
# run and removed with its home at the end, whatever happens.
#
# The user needs the program and the tests, which may lie in root's own home (as in CI, where the
# checkout is under /root): they are copied to a folder of the user's, with the layout the tests
# expect (build/velmora with its web-extensions beside it, tests/e2e with its node_modules). The
# display (no access control on a test server) and the emulator (on loopback) are shared as they
# are; DISPLAY must be set.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ "$(id -u)" = 0 ] || { echo "e2e-as-user: run as root" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "e2e-as-user: DISPLAY is not set" >&2; exit 2; }
[ $# -gt 0 ] || { echo "usage: scripts/e2e-as-user.sh <file.test.mjs>..." >&2; exit 2; }

user="velmora-e2e-$$"
home="/home/$user"
copy="/tmp/$user-tree"
cleanup() {
  # The tests end what they started; whatever of the user's outlived them goes, by id.
  for pid in $(ps -o pid= -u "$user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  userdel --remove "$user" 2>/dev/null
  rm -rf "$home" "$copy"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

useradd --create-home --home-dir "$home" --shell /bin/bash --user-group "$user" || exit 1
mkdir -p "$copy/build" "$copy/tests" "$copy/artifacts"
cp -a "$root/build/velmora" "$root/build/web-extensions" "$copy/build/" || exit 1
cp -a "$root/tests/e2e" "$copy/tests/" || exit 1
chown -R "$user:$user" "$copy"
# Screenshots and logs go back to the caller's artifacts afterwards.
artifacts="${VELMORA_ARTIFACTS:-$root/artifacts}"

files=()
for file in "$@"; do files+=("./$(basename "$file")"); done
runuser -u "$user" -- env -i \
  PATH="/usr/local/bin:/usr/bin:/bin" HOME="$home" USER="$user" LOGNAME="$user" \
  DISPLAY="$DISPLAY" LANG="${LANG:-C.UTF-8}" NO_COLOR=1 FORCE_COLOR=0 \
  VELMORA_ARTIFACTS="$copy/artifacts" \
  bash -c 'cd "$0/tests/e2e" && exec node --test --test-reporter=tap --test-concurrency=1 --test-timeout=300000 "$@"' \
  "$copy" "${files[@]}"
status=$?
mkdir -p "$artifacts"
for shot in "$copy"/artifacts/*; do
  [ -e "$shot" ] && cp "$shot" "$artifacts/as-user-$(basename "$shot")"
done
exit $status
