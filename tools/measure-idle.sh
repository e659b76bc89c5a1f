#!/usr/bin/env bash
# Measures what the standalone program's open, untouched window costs: its CPU share (all threads, and the UI
# thread alone) over 30 s from /proc, then its system calls over 10 s with strace -c, in a private Xvfb and,
# with "jack", against a private JACK dummy server that it plays through. Without "jack" it runs without audio
# (the soundcard message box is answered first). Every process started here is ended by its PID.
# Usage: tools/measure-idle.sh PROGRAM [jack]
set -uo pipefail

app="$1"
with_jack="${2:-}"
work="$(mktemp -d)"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" HOME="$work"
export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER="vq-idle-$$-$RANDOM"
mkdir -p "$XDG_DATA_HOME/VellacornQuillon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

app_pid=""
jack_pid=""
xvfb_pid=""
cleanup() {
  for pid in "$app_pid" "$jack_pid" "$xvfb_pid"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../tests/support/xvfb.sh"
start_xvfb
if [ "$with_jack" = jack ]; then
  jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  timeout 15 jack_wait -w >/dev/null 2>&1 || fail "the JACK server did not start"
fi
printf '[audio]\ndriver=jack\n' >"$XDG_DATA_HOME/VellacornQuillon/settings.ini"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
sleep 3
for w in $(xdotool search --name '^Error$' 2>/dev/null); do xdotool key --window "$w" Return 2>/dev/null; done
sleep 1
for w in $(xdotool search --name 'Preferences' 2>/dev/null); do xdotool key --window "$w" Escape 2>/dev/null; done
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program ended"

ticks() { awk '{ print $14 + $15 }' "$1"; }
hz=$(getconf CLK_TCK)
all0=$(ticks "/proc/$app_pid/stat")
ui0=$(ticks "/proc/$app_pid/task/$app_pid/stat")
t0=$(date +%s%N)
sleep 30
all1=$(ticks "/proc/$app_pid/stat")
ui1=$(ticks "/proc/$app_pid/task/$app_pid/stat")
t1=$(date +%s%N)
awk -v a=$((all1 - all0)) -v u=$((ui1 - ui0)) -v hz="$hz" -v ns=$((t1 - t0)) 'BEGIN {
  s = ns / 1e9
  printf "CPU over %.1f s: %.2f %% of a core (UI thread %.2f %%)\n", s, 100 * a / hz / s, 100 * u / hz / s
}'
timeout 10 strace -c -f -p "$app_pid" -o "$work/strace.txt" >/dev/null 2>&1
echo "system calls in 10 s:"
cat "$work/strace.txt"
