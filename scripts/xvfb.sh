#!/usr/bin/env bash
# Sourced: starts Xvfb on a free display when there is none, with a small window manager so that
# maximising and minimising behave as on a desktop, and exports DISPLAY. Sets XVFB_PID, WM_PID.
#
# The number is chosen by its lock file, /tmp/.X<n>-lock, never by `Xvfb -displayfd`: with
# -displayfd the server writes no lock and only asks whether the abstract socket of :n is free,
# and that socket belongs to the network namespace. Runs in separate network namespaces that share
# /tmp would all take :0 and replace (or remove) each other's socket file /tmp/.X11-unix/X0, which
# is the only way in for the sandboxed web process. Xvfb takes the lock atomically and refuses a
# number whose lock holds a live server (a dead one's it takes over), so a refusal means: next.
XVFB_FIRST_DISPLAY="${XVFB_FIRST_DISPLAY:-99}"
start_xvfb_if_needed() {
  [ -n "${DISPLAY:-}" ] && return 0
  local n log
  log="$(mktemp)"
  XVFB_PID=""
  for n in $(seq "$XVFB_FIRST_DISPLAY" "$((XVFB_FIRST_DISPLAY + 200))"); do
    # A lock of a live server: taken. (Xvfb would say so too, a second later.)
    if [ -f "/tmp/.X$n-lock" ] && kill -0 "$(tr -dc 0-9 2>/dev/null <"/tmp/.X$n-lock" || echo 0)" 2>/dev/null; then
      continue
    fi
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >"$log" 2>&1 &
    XVFB_PID=$!
    if xvfb_wait_ready "$n" "$XVFB_PID"; then
      break
    fi
    kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=""
  done
  if [ -z "$XVFB_PID" ]; then
    echo "xvfb: the server did not start on any display from :$XVFB_FIRST_DISPLAY up: $(tail -n 3 "$log")" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  export DISPLAY=":$n"
  if command -v openbox >/dev/null 2>&1; then
    openbox >/dev/null 2>&1 &
    WM_PID=$!
    sleep 0.5
  fi
  return 0
}
# Ready: the lock of :$1 is the server $2's own and a client gets an answer. False as soon as the
# server has ended (another one holds the number) or after 10 s.
xvfb_wait_ready() {
  local n="$1" pid="$2"
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || return 1
    if [ "$(tr -dc 0-9 2>/dev/null <"/tmp/.X$n-lock")" = "$pid" ] &&
      [ -S "/tmp/.X11-unix/X$n" ] && xdpyinfo -display ":$n" >/dev/null 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
stop_xvfb() {
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  # Waiting lets the server remove its lock and socket before the caller (or its namespace) ends.
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=""
  WM_PID=""
}
