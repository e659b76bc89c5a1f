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
# 1.5 s, 2 s and 2.5 s after the sequencer starts: time for the program to find and connect it first.
notes=(72000 96000 120000)
loop=960000
record_seconds=5

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"

start_jack "$rate" "$period" || fail "the JACK server did not start"
jack_midiseq vqsource "$loop" $(( loop - 4800 )) 60 2400 >"$work/source.log" 2>&1 &
source_pid=$!
pids+=("$source_pid")
wait_for 5 port_exists "vqsource:out" || fail "the named source's port did not appear"
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
printf '[audio]\ndriver=jack\n[midi]\nin=vqsource:out\n' >"$XDG_DATA_HOME/VellacornQuillon/settings.ini"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
source_connected() { jack_lsp -c | grep -A3 -xF 'vqsource:out' | grep -q ':VellacornQuillon$'; }
wait_for 15 port_exists "VellacornQuillon:outport 1" || fail "the program's audio ports did not appear"
wait_for 5 source_connected || fail "the program did not connect its MIDI input to the named source"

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

jack_rec -f "$work/rec.wav" -d "$record_seconds" -b 32 "VellacornQuillon:outport 0" "VellacornQuillon:outport 1" \
  >"$work/jack_rec.log" 2>&1 &
rec_pid=$!
pids+=("$rec_pid")
wait_for 10 bash -c "jack_lsp -c | grep -A3 -xF 'VellacornQuillon:outport 1' | grep -q jackrec" ||
  fail "jack_rec did not connect"

# The source named in the settings comes back only now, and brings the notes.
seq_args=()
for frame in "${notes[@]}"; do seq_args+=("$frame" 60 2400); done
jack_midiseq vqsource "$loop" "${seq_args[@]}" >"$work/seq.log" 2>&1 &
pids+=($!)
wait_for 1 source_connected || fail "the program did not connect the named source once it came back"

wait_exit "$rec_pid" 20 || fail "jack_rec did not finish"
[ "$exit_status" -eq 0 ] || fail "jack_rec exited with $exit_status"

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"

log="$work/app.log"
[ "$(grep -c "went away" "$log")" -eq 1 ] || fail "the loss was not reported exactly once"
[ "$(grep -c "is back" "$log")" -eq 1 ] || fail "the return was not reported exactly once"
! grep -q "Cannot connect to server" "$log" || fail "the program repeated libjack's complaints while waiting"

note_list=$(IFS=,; echo "${notes[*]}")
"$checker" "$work/rec.wav" "$note_list" $(( 4 * period )) || fail "the recording does not match the notes"
echo "server-return: OK"
