#!/usr/bin/env bash
# Plays the standalone program end to end: a private JACK server with the dummy driver, the program (which
# connects its MIDI input to the source its settings name), a JACK MIDI sequencer sending three notes to its
# input port and jack_rec recording its outputs. Checks the notes sound at their times, a second start exits 0
# while the first keeps playing, and SIGTERM ends the program promptly with status 0 and no lock left behind.
# Every process started here is ended by its PID.
# Usage: end_to_end.sh PROGRAM WAV_CHECKER WORK_FOLDER
set -uo pipefail

app="$1"
checker="$2"
work="$3"
rate=48000
period=512
# Notes of the sequencer, in frames of its own loop, which is longer than the run: 2 s, 3 s and 4 s after it
# starts, leaving time to connect it first.
notes=(96000 144000 192000)
loop=960000
record_seconds=7

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"
lock="$XDG_RUNTIME_DIR/VellacornQuillon.lock"

start_jack "$rate" "$period" || fail "the JACK server did not start"

# A silent source that exists before the program starts, so the settings file can name it: the program must
# connect its MIDI input port to it by itself.
jack_midiseq vqsource "$loop" $(( loop - 4800 )) 60 2400 >"$work/source.log" 2>&1 &
pids+=($!)
wait_for 5 port_exists "vqsource:out" || fail "the named source's port did not appear"
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
printf '[audio]\ndriver=jack\n[midi]\nin=vqsource:out\n' >"$XDG_DATA_HOME/VellacornQuillon/settings.ini"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 15 port_exists "VellacornQuillon:outport 1" || fail "the program's audio ports did not appear"
wait_for 5 bash -c "jack_lsp -c | grep -A3 -xF 'vqsource:out' | grep -q ':VellacornQuillon$'" ||
  fail "the program did not connect its MIDI input to the source named in the settings"
midi_port=$(jack_lsp 2>/dev/null | grep -m1 ':VellacornQuillon$')
[ -e "$lock" ] || fail "no lock file while the program runs"

jack_rec -f "$work/rec.wav" -d "$record_seconds" -b 32 "VellacornQuillon:outport 0" "VellacornQuillon:outport 1" \
  >"$work/jack_rec.log" 2>&1 &
rec_pid=$!
pids+=("$rec_pid")
wait_for 10 bash -c "jack_lsp -c | grep -A3 -xF 'VellacornQuillon:outport 1' | grep -q jackrec" ||
  fail "jack_rec did not connect"

# The timed notes come from a sequencer connected by hand once everything records.
seq_args=()
for frame in "${notes[@]}"; do seq_args+=("$frame" 60 2400); done
jack_midiseq vqnotes "$loop" "${seq_args[@]}" >"$work/seq.log" 2>&1 &
seq_pid=$!
seq_start=$(date +%s%N)
pids+=("$seq_pid")
wait_for 5 port_exists "vqnotes:out" || fail "the sequencer's port did not appear"
jack_connect vqnotes:out "$midi_port" || fail "cannot connect the sequencer to $midi_port"
elapsed_ms=$(( ($(date +%s%N) - seq_start) / 1000000 ))
[ "$elapsed_ms" -lt 1800 ] || fail "connecting the sequencer took $elapsed_ms ms: its first note is lost"

# Between the first and the second note: a second start must hand over to the first and exit 0.
sleep "$(awk -v e="$elapsed_ms" 'BEGIN { printf "%.2f", (2500 - e) / 1000 }')"
timeout 10 "$app" >"$work/second.log" 2>&1
second=$?
[ "$second" -eq 0 ] || fail "the second start exited with $second"
grep -q "already running" "$work/second.log" || fail "the second start did not see the first"
kill -0 "$app_pid" 2>/dev/null || fail "the first program ended when the second started"

wait_exit "$rec_pid" 20 || fail "jack_rec did not finish"
[ "$exit_status" -eq 0 ] || fail "jack_rec exited with $exit_status"

kill -TERM "$seq_pid"
wait_exit "$seq_pid" 5

start=$(date +%s%N)
kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "the program ended in $took_ms ms with status $exit_status"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"
[ ! -e "$lock" ] || fail "the lock file is left behind"
grep -q "another start" "$work/app.log" || fail "the first program was not told of the second start"

# A note reaches the program at the start of a later device buffer: the sequencer's offset inside its period is
# dropped, and the MIDI client may run after the audio client in a cycle; hence a few periods of tolerance.
note_list=$(IFS=,; echo "${notes[*]}")
"$checker" "$work/rec.wav" "$note_list" $(( 4 * period )) || fail "the recording does not match the notes"
echo "end-to-end: OK"
