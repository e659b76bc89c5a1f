#!/usr/bin/env bash
# The standalone program on PulseAudio through a private PipeWire (pipewire, wireplumber, pipewire-pulse and a
# null sink) outlives a restart of all three: it says once that the server went away, waits for it without a
# busy loop (its CPU use is measured while the server is away), and plays again once it is back. Two rounds:
# the servers ended with SIGTERM, then killed. The notes come from a JACK MIDI sequencer on a private JACK
# dummy server (where there is no ALSA sequencer the program's MIDI input lives there), and are heard in a
# recording of the sink's monitor. With no rate in the settings, the stream runs at the sink's own rate.
# Every process started here is ended by its PID.
# Usage: pulse_return.sh PROGRAM WORK_FOLDER [AWAY_CPU_BOUND_PERCENT]
set -uo pipefail

app="$1"
work="$2"
away_bound="${3:-10}"

source "$(dirname "${BASH_SOURCE[0]}")/pipewire_session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/cpu_use.sh"
log="$work/app.log"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
# A silent recording has a peak of 0; a note of the instrument reaches well above this.
heard=0.01

start_pipewire || fail "the private PipeWire did not start"
start_jack 48000 512 || fail "the JACK server did not start"
# A note every second, from before the program starts, so that the settings can name the source.
jack_midiseq vqnotes 48000 0 60 2400 >"$work/seq.log" 2>&1 &
pids+=("$!")
wait_for 5 port_exists "vqnotes:out" || fail "the sequencer's port did not appear"

mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
printf '[audio]\ndriver=pulse\n[midi]\nin=vqnotes:out\n' >"$settings"
"$app" >"$log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 15 grep -q 'playing through pulse' "$log" || fail "the program did not play through pulse"
wait_for 5 bash -c "pactl list short sink-inputs | grep -q ." || fail "the program has no stream on the sink"
# The settings name no rate: the stream runs at the sink's own, so that the server resamples nothing.
rate_of() { grep -m1 'Sample Specification' | grep -o '[0-9]*Hz'; }
sink_rate=$(pactl list sinks | grep -A12 "Name: $sink\$" | rate_of)
stream_rate=$(pactl list sink-inputs | rate_of)
echo "the stream runs at $stream_rate, the sink at $sink_rate"
[ -n "$sink_rate" ] && [ "$stream_rate" = "$sink_rate" ] || fail "the stream ($stream_rate) does not run at the sink's rate ($sink_rate)"
grep -q "playing through pulse .* at ${sink_rate%Hz} Hz" "$log" || fail "the program does not say it plays at ${sink_rate%Hz} Hz"
peak=$(record_peak 3)
echo "at the start: peak $peak"
at_most "$heard" "$peak" || fail "at the start: the notes were not heard (peak $peak)"
# The instrument holds its output within 0.95; only a resampler on the way takes it beyond full scale.
at_most "$peak" 1 || fail "at the start: the recording goes beyond full scale (peak $peak)"

round=0
for signal in TERM KILL; do
  round=$((round + 1))
  stop_pipewire "$signal"
  wait_for 5 bash -c "[ \$(grep -c 'the audio server (pulse) went away' '$log') -ge $round ]" ||
    fail "$signal: the program did not say the server went away"
  away=$(cpu_percent "$app_pid" 3)
  echo "$signal: the program used $away % of a core while the server was away; by live thread:"
  cat "$work/threads.txt"
  at_most "$away" "$away_bound" || fail "$signal: the program used $away % of a core without a server"
  kill -0 "$app_pid" 2>/dev/null || fail "$signal: the program ended when the server went away"

  start_pipewire || fail "$signal: the private PipeWire did not start again"
  since=$(date +%s%N)
  wait_for 15 bash -c "[ \$(grep -c 'the audio server (pulse) is back' '$log') -ge $round ]" ||
    fail "$signal: the program did not come back"
  echo "$signal: back $(( ($(date +%s%N) - since) / 1000000 )) ms after the sink appeared"
  peak=$(record_peak 3)
  echo "$signal: peak $peak"
  at_most "$heard" "$peak" || fail "$signal: the notes were not heard after the return (peak $peak)"
done

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"
[ "$(grep -c "went away" "$log")" -eq 2 ] || fail "each loss was not reported exactly once"
[ "$(grep -c "is back" "$log")" -eq 2 ] || fail "each return was not reported exactly once"
echo "pulse-return: OK"
