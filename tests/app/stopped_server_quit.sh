#!/usr/bin/env bash
# The program on a private JACK dummy server that is then stopped (SIGSTOP, as a hung server): a MIDI input
# chosen in the preferences window calls into it and never returns. SIGTERM still ends the program within
# 3 s, the window open and the choice stuck, and it says why it left the server behind. Every process
# started here is ended by its PID, the stopped server let go on first.
# Usage: stopped_server_quit.sh PROGRAM WORK_FOLDER
set -uo pipefail

app="$1"
work="$2"

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"
export HOME="$work" XDG_CONFIG_HOME="$work/config"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
# A stopped server takes no signal but SIGCONT and SIGKILL: it goes on before the clean-up ends it.
trap '[ -n "$jack_pid" ] && kill -CONT "$jack_pid" 2>/dev/null; cleanup' EXIT

window() { xdotool search --name "$1" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window "$1")" ]; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")

start_jack 48000 512 || fail "the JACK server did not start"
jack_midiseq vqkeys 48000 0 60 2400 >"$work/keys.log" 2>&1 &
pids+=("$!")
wait_for 5 port_exists "vqkeys:out" || fail "the MIDI source did not appear"

printf '[audio]\ndriver=jack\n' >"$settings"
"$app" --preferences >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 15 has_window 'VellacornQuillon Preferences' || fail "no preferences window"
wait_for 10 port_exists "VellacornQuillon:outport 1" || fail "the program does not play on JACK"
sleep 0.5 # the window's first frames

kill -STOP "$jack_pid"
# The MIDI input's right arrow (530,390 at scale 1) steps from "none" to the source: connecting it waits for
# the stopped server.
xdotool mousemove --window "$(window 'VellacornQuillon Preferences')" 530 390 click 1 || fail "cannot click"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself"

start=$(now_ms)
kill -TERM "$app_pid"
wait_exit "$app_pid" 10 || fail "the program did not end within 10 s of SIGTERM"
took=$(( $(now_ms) - start ))
echo "the program ended ${took} ms after SIGTERM, its server stopped and a choice stuck in it"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status"
[ "$took" -lt 3000 ] || fail "the program took ${took} ms to end"
grep -q 'the audio server does not answer; leaving it behind' "$work/app.log" ||
  fail "the program did not say why it left the server behind"
echo "quit with a stopped server: OK"
