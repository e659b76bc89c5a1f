#!/usr/bin/env bash
# Opens the demo editor in a private Xvfb, once as a top-level window and once embedded in a host's window,
# drags the master-volume knob, turns the wheel over it and double-clicks it with xdotool and checks that the
# bound parameter followed each time; then destroys the (host) window and checks that the program released its
# editor and exited. Every process started here is ended by its PID.
set -euo pipefail

demo="$1"
work="$(mktemp -d)"
xvfb_pid=""
demo_pid=""

cleanup() {
  if [ -n "$demo_pid" ] && kill -0 "$demo_pid" 2>/dev/null; then kill "$demo_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  [ -n "$demo_pid" ] && wait "$demo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- demo output" >&2
  cat "$work/out" >&2 2>/dev/null || true
  echo "--- demo errors" >&2
  cat "$work/err" >&2 2>/dev/null || true
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb

scenario() {
  local mode="$1" title="$2"
  : >"$work/out"
  : >"$work/err"
  if [ "$mode" = embedded ]; then
    "$demo" --window --embed --scale 0.8 --seconds 60 >"$work/out" 2>"$work/err" &
  else
    "$demo" --window --scale 0.8 --seconds 60 >"$work/out" 2>"$work/err" &
  fi
  demo_pid=$!

  wid="$(timeout 20 xdotool search --sync --name "^$title\$" | head -n1)" || fail "$mode: no window appeared"
  for _ in $(seq 50); do
    grep -q '^initial 45 ' "$work/out" && break
    sleep 0.1
  done

  # The window opens at the scaled size: 1100 by 640 units at 0.8.
  grep -q '^window 880 512$' "$work/out" || fail "$mode: the demo did not report an 880x512 window"
  if [ "$mode" = embedded ]; then
    # The editor is a child of the host's window, filling it.
    xwininfo -children -id "$wid" | grep -q '880x512+0+0' || fail "embedded: no 880x512 child in the host window"
  else
    eval "$(xdotool getwindowgeometry --shell "$wid")"
    [ "$WIDTH" = 880 ] && [ "$HEIGHT" = 512 ] || fail "window is ${WIDTH}x${HEIGHT}, expected 880x512"
  fi

  local initial expected
  initial="$(awk '$1 == "initial" && $2 == 45 { print $3 }' "$work/out")"
  [ -n "$initial" ] || fail "$mode: no initial value for the master volume"

  # The master-volume knob covers units (420, 200)-(490, 270): its centre is pixel (364, 188) at 0.8.
  # Drag it down by 40 pixels = 50 units; with the knob 70 units high and gearing 4 that is 50 / 70 / 4.
  xdotool mousemove --window "$wid" 364 188
  sleep 0.2
  xdotool mousedown 1
  sleep 0.1
  for _ in 1 2 3 4; do
    xdotool mousemove_relative -- 0 10
    sleep 0.1
  done
  xdotool mouseup 1

  expected="$(awk -v v="$initial" 'BEGIN { e = v - 50 / 70 / 4; if (e < 0) e = 0; printf "%.6f", e }')"
  local moved='$1 == "param" && $2 == 45 { last = $3 } END { d = last - e; exit !(d < 0.01 && d > -0.01) }'
  for _ in $(seq 50); do
    awk -v e="$expected" "$moved" "$work/out" && break
    sleep 0.1
  done
  awk -v e="$expected" "$moved" "$work/out" || fail "$mode: master volume did not move from $initial to about $expected"
  # Back over the knob: one wheel step up adds 0.01; a double click (two clicks within the double-click time)
  # gives the default.
  xdotool mousemove --window "$wid" 364 188
  sleep 0.2
  xdotool click 4
  expected="$(awk -v v="$expected" 'BEGIN { printf "%.6f", v + 0.01 }')"
  for _ in $(seq 50); do
    awk -v e="$expected" "$moved" "$work/out" && break
    sleep 0.1
  done
  awk -v e="$expected" "$moved" "$work/out" || fail "$mode: the wheel did not add 0.01 to the master volume"
  expected="$(awk '$1 == "default" && $2 == 45 { print $3 }' "$work/out")"
  xdotool click --repeat 2 --delay 80 1
  for _ in $(seq 50); do
    awk -v e="$expected" "$moved" "$work/out" && break
    sleep 0.1
  done
  awk -v e="$expected" "$moved" "$work/out" || fail "$mode: a double click did not restore the default $expected"

  if awk '$1 == "param" && $2 != 45 { found = 1 } END { exit !found }' "$work/out"; then
    fail "$mode: a control other than the dragged knob changed its parameter"
  fi

  # Destroying the (host) window ends the editor: the program releases it and exits normally.
  xdotool windowclose "$wid"
  for _ in $(seq 100); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$demo_pid" 2>/dev/null; then fail "$mode: the program did not end after its window closed"; fi
  local status=0
  wait "$demo_pid" || status=$?
  demo_pid=""
  [ "$status" = 0 ] || fail "$mode: the program exited with status $status"
  grep -q '^editor closed$' "$work/out" || fail "$mode: the editor was not released"
  echo "$mode: master volume $initial -> $(awk '$1 == "param" && $2 == 45 { v = $3 } END { print v }' "$work/out")"
}

scenario top-level "VQ editor demo"
scenario embedded "VQ editor host"
echo "window test passed"
