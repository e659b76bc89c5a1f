#!/usr/bin/env bash
# Runs the standalone program in a private Xvfb: its main window shows the editor at 880 by 512 pixels, a second
# start's SIGUSR1 leaves it running, and closing the window ends the program with status 0. Every process
# started here is ended by its PID.
set -euo pipefail

app="$1"
work="$(mktemp -d)"
xvfb_pid=""
app_pid=""

cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  grep -v '^ALSA\|Jack\|^$' "$work/err" >&2 2>/dev/null || true
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb
# Settings, colour scheme and the single-instance lock stay inside this test.
export HOME="$work" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

"$app" >"$work/out" 2>"$work/err" &
app_pid=$!

wid=""
for _ in $(seq 100); do
  wid="$(xdotool search --name '^VellacornQuillon$' 2>/dev/null | head -n1 || true)"
  [ -n "$wid" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
[ -n "$wid" ] || fail "no window titled VellacornQuillon appeared"

geometry="$(xdotool getwindowgeometry "$wid")"
echo "$geometry" | grep -q 'Geometry: 880x512' || fail "unexpected window size: $geometry"

kill -USR1 "$app_pid"
sleep 0.5
kill -0 "$app_pid" 2>/dev/null || fail "SIGUSR1 ended the program"

xdotool windowclose "$wid"
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "closing the window did not end the program"; fi
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program exited with status $status"
echo "window 880x512, raised on SIGUSR1, program ended with the window"
