#!/usr/bin/env bash
# with_xvfb.sh WIDTHxHEIGHT PROGRAM [ARGS...]: runs PROGRAM on the X11
# platform (xcb) under a private Xvfb server with one screen of that size
# and, when it is installed, the openbox window manager (frames, title bars
# and placement as on a desktop),
# on a display number the server picks itself (-displayfd), so that tests
# running in parallel never share or race for a display. The server is
# stopped afterwards; the exit status is PROGRAM's.
set -u
size=$1
shift
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
stop() {
  [[ -n "${manager:-}" ]] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$work"
}
for _ in $(seq 200); do
  [[ -s "$work/display" ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_xvfb.sh: Xvfb did not start:" >&2
    cat "$work/log" >&2
    stop
    exit 1
  fi
  sleep 0.05
done
display=$(head -n 1 "$work/display")
if [[ -z "$display" ]]; then
  echo "with_xvfb.sh: Xvfb gave no display number" >&2
  stop
  exit 1
fi
manager=
if command -v openbox >/dev/null; then
  DISPLAY=":$display" openbox --sm-disable >/dev/null 2>&1 &
  manager=$!
  # The manager owns the screen once it has set its check window.
  for _ in $(seq 100); do
    DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    command -v xprop >/dev/null || { sleep 0.3; break; }
    sleep 0.05
  done
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
status=$?
stop
exit "$status"
