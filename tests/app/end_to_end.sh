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

start_app_on_named_source
midi_port=$(lsp | grep -m1 ':VellacornQuillon$')
[ -e "$lock" ] || fail "no lock file while the program runs"

start_recording

# The timed notes come from a sequencer connected by hand once everything records.
start_notes vqnotes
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

check_recording

# Quitting while the server hangs (paused as a hung one would be): the program ends within 3 s all the same,
# with status 0 and its lock gone, and leaves the server's calls behind.
"$app" >"$work/hung.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 15 port_exists "VellacornQuillon:outport 1" || fail "the program's ports did not appear for the hung round"
kill -STOP "$jack_pid"
start=$(date +%s%N)
kill -TERM "$app_pid"
ended=0
wait_exit "$app_pid" 3 && ended=1
took_ms=$(( ($(date +%s%N) - start) / 1000000 ))
kill -CONT "$jack_pid"
[ "$ended" -eq 1 ] || fail "the program did not end within 3 s of SIGTERM while the server hung"
echo "with the server hung, the program ended in $took_ms ms with status $exit_status"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status while the server hung"
[ ! -e "$lock" ] || fail "the lock file is left behind by the program that left the hung server"
echo "end-to-end: OK"
