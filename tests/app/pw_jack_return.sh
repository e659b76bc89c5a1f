#!/usr/bin/env bash
# The standalone program on PipeWire's JACK (pw-jack) in a private PipeWire with a null sink, as most desktops
# run it. Started while the sink it names is not there, it plays through the stand-in and moves to the sink
# once it appears; it follows the period PipeWire switches to; the sink unloaded and loaded again is said and
# connected again, also when it comes back at once; and PipeWire, WirePlumber and pipewire-pulse restarted are
# said once and played through again. The notes come from a JACK MIDI sequencer on the same PipeWire, heard in
# recordings of the sink's monitor. Every process started here is ended by its PID.
# Usage: pw_jack_return.sh PROGRAM WORK_FOLDER
set -uo pipefail

app="$1"
work="$2"

source "$(dirname "${BASH_SOURCE[0]}")/pipewire_session.sh"
log="$work/app.log"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
heard=0.01

start_notes() {
  pw-jack jack_midiseq vqnotes 48000 0 60 2400 >>"$work/seq.log" 2>&1 &
  seq_pid=$!
  pids+=("$seq_pid")
  wait_for 5 bash -c "timeout 5 pw-jack jack_lsp 2>/dev/null | grep -qx vqnotes:out" ||
    fail "$1: the sequencer's port did not appear"
}
expect_heard() {
  local peak
  wait_for 10 bash -c "timeout 5 pw-jack jack_lsp -c vqnotes:out 2>/dev/null | grep -q VellacornQuillon" ||
    fail "$1: the program did not connect the sequencer its settings name"
  peak=$(record_peak 3)
  echo "$1: peak $peak"
  at_most "$heard" "$peak" || fail "$1: the notes were not heard (peak $peak)"
}
# sink_comes WHAT SAYING: loads the sink, and expects the program connected to it, SAYING so, and heard there.
sink_comes() {
  local since
  since=$(date +%s%N)
  sink_module=$(pactl load-module module-null-sink sink_name="$sink") || fail "$1: could not load the sink"
  wait_for 10 connected_to_sink || fail "$1: the program is not connected to the sink"
  echo "$1: connected $(ms_since "$since") ms after the sink appeared"
  said "$2" 1 || fail "$1: the program did not say \"$2\""
  expect_heard "$1"
}
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 <= b + 0) }'; }

start_pipewire || fail "the private PipeWire did not start"
sink_module=$(pactl list short modules | awk '/module-null-sink/ {print $1; exit}')
pactl unload-module "$sink_module" || fail "could not unload the sink"
start_notes "at the start"

start_on_pw_jack

# 1. The sink comes after the program, which moves to it from the stand-in.
sink_comes "on the sink that came later" "the output device \"$device\" appeared; playing through it"

# 2. PipeWire switches its period: the program says the new size.
pw-metadata -n settings 0 clock.force-quantum 256 >/dev/null || fail "could not force the quantum"
wait_for 5 said "the audio server now runs 256 frames a period" 1 || fail "the new period was not followed"
pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null

# 3. The sink goes and comes back.
pactl unload-module "$sink_module" || fail "could not unload the sink"
wait_for 5 said "the output device \"$device\" went away" 1 || fail "the lost sink was not said"
sink_comes "on the sink that came back" "the output device \"$device\" is back; connected"

# 3b. The sink unloaded and loaded again at once, as PipeWire re-creates a sink on a profile switch: back
# within one of the program's looks, so only PipeWire's notices tell that the connections went with it.
# QUICK_ROUNDS=N runs it N times (2 by default).
for round in $(seq "${QUICK_ROUNDS:-2}"); do
  back=$(grep -cF "the output device \"$device\" is back; connected" "$log")
  pactl unload-module "$sink_module" || fail "quick round $round: could not unload the sink"
  sink_module=$(pactl load-module module-null-sink sink_name="$sink") || fail "quick round $round: could not load the sink"
  since=$(date +%s%N)
  wait_for 5 said "the output device \"$device\" is back; connected" $(( back + 1 )) ||
    fail "quick round $round: the sink that came back at once was not connected again"
  wait_for 5 connected_to_sink || fail "quick round $round: the program is not connected to the sink"
  echo "quick round $round: connected $(ms_since "$since") ms after the sink was loaded again"
  expect_heard "quick round $round"
done

# 4. PipeWire, WirePlumber and pipewire-pulse restart.
for round in 1 2; do
  stop_pipewire TERM
  wait_for 5 said "the audio server (jack) went away" "$round" || fail "round $round: the loss was not said"
  kill -TERM "$seq_pid"
  wait_exit "$seq_pid" 5 || kill -KILL "$seq_pid"
  start_pipewire || fail "round $round: the private PipeWire did not start again"
  since=$(date +%s%N)
  start_notes "round $round"
  wait_for 15 said "the audio server (jack) is back" "$round" || fail "round $round: the program did not come back"
  wait_for 10 connected_to_sink || fail "round $round: the program is not connected to the sink"
  echo "round $round: back and connected $(ms_since "$since") ms after PipeWire was up"
  expect_heard "round $round"
done

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"
echo "pw-jack-return: OK"
