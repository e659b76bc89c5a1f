#!/usr/bin/env bash
# The standalone program outlives its JACK server, and waits for one that is not up yet. One program, three
# rounds, each ending with notes heard in a recording of its outputs:
# 1. it starts before any server (with the soundcard message and without the libraries' own complaints), and
#    joins the server that comes up later, its MIDI input connected to the source its settings name;
# 2. the server is killed under it; it says so once, keeps running, and is back on a new server within 5 s,
#    connected again to the source, which comes up only after the server;
# 3. the server is ended and, 1.5 s later, the program is paused (as one that gets no CPU while the server
#    restarts); server and source start again while it is paused, and once it runs again it plays.
# Every process started here is ended by its PID. REPEAT=N runs round 2 N times, PAUSED=N round 3 N times
# after them (1 each by default); AWAY=S keeps the killed server away S seconds (2 by default; 0 starts it
# again at once, while the program may still be letting go of the lost client); BUSY=N keeps N busy loops
# running throughout (none by default), as a loaded machine. The source the settings name starts as soon as
# the server answers, so its port may be listed before its client is active.
# Usage: server_return.sh PROGRAM WAV_CHECKER WORK_FOLDER
set -uo pipefail

app="$1"
checker="$2"
work="$3"
rate=48000
period=256
# Every half second from 2 s after the sequencer starts (time to connect it by hand first), each at another
# frame of its period: 0, 64, 128, 200 and 255.
notes=(96000 120128 144256 168392 192255)
loop=960000
record_seconds=6
repeat="${REPEAT:-1}"
paused="${PAUSED:-1}"
away="${AWAY:-2}"

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"

for _ in $(seq "${BUSY:-0}"); do
  sh -c 'while :; do :; done' &
  pids+=("$!")
done

log="$work/app.log"
midi_port() { lsp | grep -m1 ':VellacornQuillon$'; }

# The silent source the settings name: a note only at the end of its long loop.
start_source() {
  jack_midiseq vqsource "$loop" $(( loop - 4800 )) 60 2400 >>"$work/source.log" 2>&1 &
  source_pid=$!
  pids+=("$source_pid")
}
stop_source() {
  kill -TERM "$source_pid"
  wait_exit "$source_pid" 5 || kill -KILL "$source_pid"
}

# What the program holds of JACK when it does not come back: the shared memory it maps and its threads' stacks.
program_state() {
  grep /dev/shm "/proc/$app_pid/maps" | awk '{print $6, $7}' | sort | uniq -c >"$work/program-maps.log"
  if command -v gdb >/dev/null 2>&1; then
    timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt" >"$work/program-stacks.log" 2>&1
  fi
}

# Waits for the program's ports and its connection to the source, from a time in ns, and prints both.
expect_back() {
  local since=$1 what=$2 ports_ms source_ms
  wait_for 10 port_exists "VellacornQuillon:outport 1" || {
    program_state
    fail "$what: the program's audio ports did not come"
  }
  ports_ms=$(ms_since "$since")
  wait_for 10 source_connected || fail "$what: the program did not connect the source its settings name"
  source_ms=$(ms_since "$since")
  echo "$what: ports after $ports_ms ms, source connected after $source_ms ms"
  [ "$ports_ms" -le 5000 ] || fail "$what: the program took $ports_ms ms to come back (at most 5000)"
}

# Records the outputs while a sequencer connected to the program's MIDI input plays the notes, and checks them.
expect_notes() {
  local port
  start_recording
  start_notes vqnotes
  wait_for 5 port_exists "vqnotes:out" || fail "$1: the sequencer's port did not appear"
  port=$(midi_port)
  [ -n "$port" ] || fail "$1: the program has no MIDI input port"
  # One JACK client for the stream and the MIDI ports: a second one can be left never to run (see JackClient.h).
  [ "$port" = "VellacornQuillon:VellacornQuillon" ] || fail "$1: the MIDI input is not on the program's client: $port"
  jack_connect vqnotes:out "$port" || fail "$1: cannot connect the sequencer to $port"
  wait_exit "$rec_pid" 20 || fail "$1: jack_rec did not finish"
  [ "$exit_status" -eq 0 ] || fail "$1: jack_rec exited with $exit_status"
  kill -TERM "$seq_pid"
  wait_exit "$seq_pid" 5 || kill -KILL "$seq_pid"
  check_recording >"$work/check.log" 2>&1 || { cat "$work/check.log"; fail "$1: the notes were not heard"; }
}

# 1. No server yet.
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
printf '[audio]\ndriver=jack\n[midi]\nin=vqsource:out\n' >"$XDG_DATA_HOME/VellacornQuillon/settings.ini"
"$app" >"$log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 10 grep -q "Please check your soundcard settings" "$log" || fail "no soundcard message without a server"
sleep 1 # a few rounds of asking for a server
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a server"
! grep -qE '^(ALSA lib|MidiInJack|MidiOutJack|RtApi|Cannot connect to server|jack server is not running)' "$log" ||
  fail "the libraries' own messages reached standard error"
start_jack "$rate" "$period" || fail "the JACK server did not start"
since=$(date +%s%N)
start_source
expect_back "$since" "server after the start"
expect_notes "server after the start"

for round in $(seq "$repeat"); do
  # 2. Killed: the server dies without a word to its clients.
  kill -KILL "$jack_pid"
  wait "$jack_pid" 2>/dev/null
  jack_pid=""
  stop_source
  wait_for 5 bash -c "[ \$(grep -c 'went away' '$log') -ge $round ]" ||
    fail "round $round: the program did not say the server went away"
  sleep "$away" # a while without a server: the program keeps asking for one, quietly
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended when the server went away"
  start_jack "$rate" "$period" || fail "the JACK server did not start again"
  since=$(date +%s%N)
  start_source
  expect_back "$since" "killed, round $round"
  expect_notes "killed, round $round"
done

for round in $(seq "$paused"); do
  # 3. Ended, and the program paused while the server and the source start again.
  kill -TERM "$jack_pid"
  wait "$jack_pid" 2>/dev/null
  jack_pid=""
  stop_source
  sleep 1.5
  kill -STOP "$app_pid"
  start_jack "$rate" "$period" || { kill -CONT "$app_pid"; fail "the JACK server did not start again"; }
  start_source
  wait_for 5 port_exists "vqsource:out"
  since=$(date +%s%N)
  kill -CONT "$app_pid"
  expect_back "$since" "paused, round $round"
  expect_notes "paused, round $round"
done

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"

[ "$(grep -c "answers; playing" "$log")" -eq 1 ] || fail "joining the late server was not reported exactly once"
[ "$(grep -c "went away" "$log")" -eq $(( repeat + paused )) ] || fail "each loss was not reported exactly once"
[ "$(grep -c "is back" "$log")" -eq $(( repeat + paused )) ] || fail "each return was not reported exactly once"
! grep -q "Cannot connect to server" "$log" || fail "the program repeated libjack's complaints while waiting"
echo "server-return: OK"
