#!/usr/bin/env bash
# The standalone program outlives its JACK server: a private dummy server is killed under the running program,
# which must say so once and keep running; a new server of the same name is started, and within 5 s the
# program's audio ports are back on it, its MIDI input is connected again to the source its settings name
# (which comes up only after the server), and notes from that source are heard in a recording.
# Every process started here is ended by its PID.
# Usage: server_return.sh PROGRAM WAV_CHECKER WORK_FOLDER
set -uo pipefail

app="$1"
checker="$2"
work="$3"
rate=48000
period=512
# 2.5 s, 3 s and 3.5 s after the sequencer starts: time for the program to find and connect it first.
notes=(120000 144000 168000)
loop=960000
record_seconds=6

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"

start_jack "$rate" "$period" || fail "the JACK server did not start"
start_app_on_named_source

# The server dies without a word to its clients.
kill -KILL "$jack_pid"
wait "$jack_pid" 2>/dev/null
jack_pid=""
kill -TERM "$source_pid"
wait_exit "$source_pid" 5 || kill -KILL "$source_pid"
wait_for 5 grep -q "went away" "$work/app.log" || fail "the program did not say the server went away"
sleep 2 # a while without a server: the program keeps asking for one, quietly
kill -0 "$app_pid" 2>/dev/null || fail "the program ended when the server went away"

start_jack "$rate" "$period" || fail "the JACK server did not start again"
back_start=$(date +%s%N)
wait_for 10 port_exists "VellacornQuillon:outport 1" || fail "the program did not come back to the new server"
back_ms=$(( ($(date +%s%N) - back_start) / 1000000 ))
echo "the program was back on the new server after $back_ms ms"
[ "$back_ms" -le 5000 ] || fail "the program took $back_ms ms to come back (at most 5000)"

start_recording

# The source named in the settings comes back only now, and brings the notes.
start_notes vqsource
wait_for 2 source_connected || fail "the program did not connect the named source once it came back"

wait_exit "$rec_pid" 20 || fail "jack_rec did not finish"
[ "$exit_status" -eq 0 ] || fail "jack_rec exited with $exit_status"

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"

log="$work/app.log"
[ "$(grep -c "went away" "$log")" -eq 1 ] || fail "the loss was not reported exactly once"
[ "$(grep -c "is back" "$log")" -eq 1 ] || fail "the return was not reported exactly once"
! grep -q "Cannot connect to server" "$log" || fail "the program repeated libjack's complaints while waiting"

check_recording
echo "server-return: OK"
