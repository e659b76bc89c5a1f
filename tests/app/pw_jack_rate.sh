#!/usr/bin/env bash
# The standalone program on PipeWire's JACK (pw-jack) in a private PipeWire with a null sink, while PipeWire
# switches its graph's rate (clock.force-rate 48000 -> 44100 -> 48000): the program says each new rate, plays on
# and stays in tune, its notes' strongest partial within 0.3 % of where it lies at 48000 Hz in recordings of
# the sink's monitor. ROUNDS=N switches N times (1 by default). Every process started here is ended by its PID.
# Usage: pw_jack_rate.sh PROGRAM PARTIAL_CHECKER WORK_FOLDER
set -uo pipefail

app="$1"
partial="$2"
work="$3"

source "$(dirname "${BASH_SOURCE[0]}")/pipewire_session.sh"
log="$work/app.log"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
server_rate() { timeout 5 pw-jack jack_samplerate 2>/dev/null; }

# record_partial NAME: five seconds of the sink's monitor, and the frequency of its strongest partial.
record_partial() {
  timeout 5 parec --device="$sink.monitor" --format=float32le --channels=2 --rate=48000 --raw \
    >"$work/$1.raw" 2>>"$work/parec.log"
  "$partial" "$work/$1.raw" 48000 2>>"$work/partial.log"
}
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a / b - 1; if (d < 0) d = -d; exit !(d <= t) }'; }

# force_rate RATE WHAT: PipeWire's graph to RATE, and the program saying so for the COUNT-th time.
force_rate() {
  local before
  before=$(grep -cF "the audio server now runs $1 Hz" "$log")
  pw-metadata -n settings 0 clock.force-rate "$1" >/dev/null || fail "$2: could not force the rate"
  wait_for 5 bash -c "[ \"\$(timeout 5 pw-jack jack_samplerate 2>/dev/null)\" = $1 ]" ||
    fail "$2: PipeWire does not run $1 Hz (it says $(server_rate))"
  wait_for 5 said "the audio server now runs $1 Hz" $(( before + 1 )) || fail "$2: the program did not say it runs $1 Hz"
  wait_for 5 connected_to_sink || fail "$2: the program is not connected to the sink at $1 Hz"
}

start_pipewire || fail "the private PipeWire did not start"
pw-jack jack_midiseq vqnotes 48000 0 60 2400 >>"$work/seq.log" 2>&1 &
pids+=("$!")
wait_for 5 bash -c "timeout 5 pw-jack jack_lsp 2>/dev/null | grep -qx vqnotes:out" || fail "the sequencer's port did not appear"
start_on_pw_jack
wait_for 10 connected_to_sink || fail "the program is not connected to the sink"
wait_for 10 bash -c "timeout 5 pw-jack jack_lsp -c vqnotes:out 2>/dev/null | grep -q VellacornQuillon" ||
  fail "the program did not connect the sequencer its settings name"

reference=$(record_partial "at-48000") || fail "no note heard at 48000 Hz"
echo "at 48000 Hz: strongest partial at $reference Hz"
for round in $(seq "${ROUNDS:-1}"); do
  for rate in 44100 48000; do
    force_rate "$rate" "round $round"
    found=$(record_partial "round$round-$rate") || fail "round $round: no note heard at $rate Hz"
    echo "round $round, at $rate Hz: strongest partial at $found Hz"
    within "$found" "$reference" 0.003 ||
      fail "round $round: at $rate Hz the partial moved from $reference to $found Hz (more than 0.3 %)"
  done
done
pw-metadata -n settings 0 clock.force-rate 0 >/dev/null

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"
echo "pw-jack-rate: OK"
