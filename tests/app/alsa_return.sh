#!/usr/bin/env bash
# The standalone program on ALSA, its device the PulseAudio plug-in over a private PipeWire (pipewire,
# wireplumber, pipewire-pulse and a null sink), outlives its server: RtAudio's ALSA stream only warns while
# every write fails, so the program must tell the stream is gone (within a second), wait for the device
# without a busy loop (its CPU use is measured while the server is away), and play again once it answers.
# The plug-in is the machine's default ALSA device only inside this script's private HOME. Each round ends the
# servers (SIGTERM, then SIGKILL, alternating); the notes come from a JACK MIDI sequencer on a private JACK
# dummy server (there is no ALSA sequencer here) and are heard in a recording of the sink's monitor. Every
# process started here is ended by its PID.
# ROUNDS=N runs N rounds (2 by default) and prints the figures: CPU while away, time to the message, time to
# play again.
# Usage: alsa_return.sh PROGRAM WORK_FOLDER [AWAY_CPU_BOUND_PERCENT [MESSAGE_BOUND_MS]]
set -uo pipefail

app="$1"
work="$2"
away_bound="${3:-10}"
# The loss is said within a second (see the figures ROUNDS prints); the check leaves room for a busy machine.
message_bound="${4:-1500}"
rounds="${ROUNDS:-2}"

source "$(dirname "${BASH_SOURCE[0]}")/pipewire_session.sh"
. "$(dirname "${BASH_SOURCE[0]}")/cpu_use.sh"
log="$work/app.log"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
# A silent recording has a peak of 0; a note of the instrument reaches well above this.
heard=0.01

# ALSA's default device is the PulseAudio plug-in, for this HOME only.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"

play_on_sink alsa 'driver=alsa\ndevice=default'
figures=()
for round in $(seq "$rounds"); do
  signal=TERM
  [ $((round % 2)) -eq 0 ] && signal=KILL
  # Timed from the servers' end (seen within 0.1 s): SIGTERM gives them a while to wind down first.
  signalled=$(date +%s%N)
  stop_pipewire "$signal"
  since=$(date +%s%N)
  wait_for 5 bash -c "[ \$(grep -c 'the audio server (alsa) went away' '$log') -ge $round ]" ||
    fail "round $round ($signal): the program did not say the device went away"
  said=$(ms_since "$since")
  echo "round $round ($signal): the servers ended $(( (since - signalled) / 1000000 )) ms after the signal"
  away=$(cpu_percent "$app_pid" 3)
  echo "round $round ($signal): said it went away $said ms after the servers ended; $away % of a core while away; by live thread:"
  cat "$work/threads.txt"
  [ "$said" -le "$message_bound" ] || fail "round $round: the loss was said only after $said ms"
  at_most "$away" "$away_bound" || fail "round $round: the program used $away % of a core without its device"
  kill -0 "$app_pid" 2>/dev/null || fail "round $round: the program ended when the device went away"

  start_pipewire || fail "round $round: the private PipeWire did not start again"
  since=$(date +%s%N)
  wait_for 15 bash -c "[ \$(grep -c 'the audio server (alsa) is back' '$log') -ge $round ]" ||
    fail "round $round: the program did not come back"
  back=$(ms_since "$since")
  peak=$(record_peak 3)
  echo "round $round: back $back ms after the sink appeared; peak $peak"
  at_most "$heard" "$peak" || fail "round $round: the notes were not heard after the return (peak $peak)"
  figures+=("$said $away $back")
done

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"
[ "$(grep -c "went away" "$log")" -eq "$rounds" ] || fail "each loss was not reported exactly once"
[ "$(grep -c "is back" "$log")" -eq "$rounds" ] || fail "each return was not reported exactly once"
printf '%s\n' "${figures[@]}" | awk '
  { said += $1; cpu += $2; back += $3; if ($1 > maxsaid) maxsaid = $1; if ($2 > maxcpu) maxcpu = $2;
    if ($3 > maxback) maxback = $3 }
  END { printf "%d rounds: message %.0f ms after the servers ended on average (at most %d), CPU while away %.2f %% (at most %.2f),",
          NR, said / NR, maxsaid, cpu / NR, maxcpu
        printf " playing again %.0f ms after the sink (at most %d)\n", back / NR, maxback }'
echo "alsa-return: OK"
