#!/usr/bin/env bash
# Sourced: starts Xvfb on a free display when there is none, with a small window manager so that
# maximising and minimising behave as on a desktop, and exports DISPLAY. Sets XVFB_PID, WM_PID.
start_xvfb_if_needed() {
  [ -n "${DISPLAY:-}" ] && return 0
  # Xvfb chooses a free display itself (taking over the lock of a server that is gone, which a
  # killed run leaves behind) and writes its number once it listens.
  local numbers n=""
  numbers="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 1 100); do
    if [ "$(wc -l <"$numbers")" -ge 1 ]; then
      n="$(tr -dc 0-9 <"$numbers")"
      break
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$numbers"
  if [ -z "$n" ]; then
    echo "xvfb: the server did not start" >&2
    kill "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
    return 1
  fi
  export DISPLAY=":$n"
  if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 0.5
  fi
  return 0
}
stop_xvfb() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  # Waiting lets the server remove its lock and socket before the caller (or its namespace) ends.
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  WM_PID=""
}
