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

play_on_sink pulse 'driver=pulse'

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
