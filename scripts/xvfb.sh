#!/usr/bin/env bash
# Sourced: starts Xvfb on a free display when there is none, with a small window manager so that
# maximising and minimising behave as on a desktop, and exports DISPLAY. Sets XVFB_PID, WM_PID.
start_xvfb_if_needed() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        if command -v openbox >/dev/null 2>&1; then
          openbox >/dev/null 2>&1 &
          WM_PID=$!
          sleep 0.5
        fi
        return 0
      fi
      sleep 0.1
    done
    kill "$XVFB_PID" 2>/dev/null
  done
  echo "xvfb: no free display" >&2
  return 1
}
stop_xvfb() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  # Waiting lets the server remove its lock and socket before the caller (or its namespace) ends.
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  WM_PID=""
}
