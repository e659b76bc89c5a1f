#!/usr/bin/env bash
# The standalone program on jackd1 (Debian's jackd1 and libjack0, unpacked beside jackd2 by
# tools/fetch-jackd1.sh): its libjack first on the library path, its drivers in JACK_DRIVER_DIR and its jackd
# first on PATH (its libjack asks that jackd where the sockets are), so the program, the server and the JACK
# tools all speak jackd1. Each part ends with notes heard in a recording of the program's outputs:
# 1. jackd1 up first: the program plays and has its JACK MIDI input, connected to the source its settings name;
# 2. jackd1 started after the program: it is joined, within 5 s;
# 3. jackd1 killed and started again: the program is back, within 5 s, ROUNDS times (2 by default).
# The times are printed. jackd1 keeps its registry in System V shared memory, so besides the private /dev/shm
# of jack_session.sh the script runs in an IPC namespace of its own. Every process started here is ended by its
# PID. AWAY=S keeps the killed server away S seconds (1 by default).
# Usage: jackd1.sh PROGRAM WAV_CHECKER WORK_FOLDER JACKD1_FOLDER
set -uo pipefail

if [ -z "${VQ_PRIVATE_IPC:-}" ] && command -v unshare >/dev/null 2>&1; then
  export VQ_PRIVATE_IPC=1
  as_user=()
  [ "$(id -u)" -eq 0 ] || as_user=(--map-root-user)
  if unshare --ipc "${as_user[@]}" true 2>/dev/null; then
    exec unshare --ipc "${as_user[@]}" bash "$0" "$@"
  fi
fi

app="$1"
checker="$2"
work="$3"
jackd1="$4"
rate=48000
period=256
# Every half second from 1.5 s after the sequencer starts, at frames 0, 64 and 128 of their periods.
notes=(72000 96064 120128)
loop=960000
record_seconds=4
rounds="${ROUNDS:-2}"
away="${AWAY:-1}"

libjack=$(find "$jackd1/usr/lib" -name libjack.so.0 2>/dev/null | head -n1)
if [ ! -x "$jackd1/usr/bin/jackd" ] || [ -z "$libjack" ]; then
  echo "FAIL: no jackd1 unpacked in $jackd1 (run tools/setup.sh test, or tools/fetch-jackd1.sh)"
  exit 1
fi
libdir=$(dirname "$libjack")
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export JACK_DRIVER_DIR="$libdir/jack"
export PATH="$jackd1/usr/bin:$PATH"

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"

log="$work/app.log"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"

start_jackd1() {
  jackd --no-realtime -t 5000 -d dummy -r "$rate" -p "$period" >>"$work/jackd.log" 2>&1 &
  jack_pid=$!
  timeout 15 jack_wait -w >/dev/null 2>&1
}
stop_jackd1() { # SIGTERM or SIGKILL
  kill "-$1" "$jack_pid"
  wait "$jack_pid" 2>/dev/null
  jack_pid=""
}

# The silent source the settings name: a note only at the end of its long loop.
start_source() {
  jack_midiseq vqsource "$loop" $(( loop - 4800 )) 60 2400 >>"$work/source.log" 2>&1 &
  source_pid=$!
  pids+=("$source_pid")
}
stop_source() { # it may have ended with its server
  kill -TERM "$source_pid" 2>/dev/null
  wait_exit "$source_pid" 5 || kill -KILL "$source_pid"
}

start_program() {
  "$app" >>"$log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
}
stop_program() {
  kill -TERM "$app_pid"
  wait_exit "$app_pid" 5 || fail "$1: the program did not end within 5 s of SIGTERM"
  [ "$exit_status" -eq 0 ] || fail "$1: the program exited with $exit_status after SIGTERM"
}

# Waits for the program's audio ports and its MIDI input connected to the source, from a time in ns; prints
# both times and sets back_ms to the first.
expect_back() {
  local since=$1 what=$2 source_ms
  wait_for 10 port_exists "VellacornQuillon:outport 1" || fail "$what: the program's audio ports did not come"
  back_ms=$(ms_since "$since")
  wait_for 10 port_exists "VellacornQuillon:VellacornQuillon" || fail "$what: the program has no JACK MIDI input"
  wait_for 10 source_connected || fail "$what: the program did not connect the source its settings name"
  source_ms=$(ms_since "$since")
  echo "$what: ports after $back_ms ms, MIDI source connected after $source_ms ms"
  [ "$back_ms" -le 5000 ] || fail "$what: the program took $back_ms ms (at most 5000)"
}

# Records the outputs while a sequencer connected to the program's MIDI input plays the notes, and checks them.
expect_notes() {
  start_recording
  start_notes vqnotes
  wait_for 5 port_exists "vqnotes:out" || fail "$1: the sequencer's port did not appear"
  jack_connect vqnotes:out "VellacornQuillon:VellacornQuillon" || fail "$1: cannot connect the sequencer"
  wait_exit "$rec_pid" 20 || fail "$1: jack_rec did not finish"
  [ "$exit_status" -eq 0 ] || fail "$1: jack_rec exited with $exit_status"
  kill -TERM "$seq_pid"
  wait_exit "$seq_pid" 5 || kill -KILL "$seq_pid"
  check_recording >"$work/check.log" 2>&1 || { cat "$work/check.log"; fail "$1: the notes were not heard"; }
}

mkdir -p "$(dirname "$settings")"
printf '[audio]\ndriver=jack\n[midi]\nin=vqsource:out\n' >"$settings"

# 1. jackd1 first.
start_jackd1 || fail "jackd1 did not start"
grep -q "^jackd 0\." "$work/jackd.log" || fail "the server that started is not jackd1"
start_source
wait_for 5 port_exists "vqsource:out" || fail "the named source's port did not appear"
since=$(date +%s%N)
start_program
expect_back "$since" "started on jackd1"
start_ms=$back_ms
! grep -q "no MIDI input" "$log" || fail "the program found no MIDI input on jackd1"
expect_notes "started on jackd1"
stop_program "started on jackd1"

# 2. jackd1 after the program.
stop_jackd1 TERM
stop_source
start_program
sleep 1 # a few rounds of asking for a server
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a server"
start_jackd1 || fail "jackd1 did not start after the program"
since=$(date +%s%N)
start_source
expect_back "$since" "jackd1 after the program"
late_ms=$back_ms
expect_notes "jackd1 after the program"

# 3. Killed and started again.
returns=()
for round in $(seq "$rounds"); do
  stop_jackd1 KILL
  stop_source
  wait_for 5 bash -c "[ \$(grep -c 'went away' '$log') -ge $round ]" ||
    fail "round $round: the program did not say the server went away"
  sleep "$away"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended when jackd1 went away"
  start_jackd1 || fail "jackd1 did not start again"
  since=$(date +%s%N)
  start_source
  expect_back "$since" "killed, round $round"
  returns+=("$back_ms")
  expect_notes "killed, round $round"
done
stop_program "after the rounds"

[ "$(grep -c "answers; playing" "$log")" -eq 1 ] || fail "joining the late server was not reported exactly once"
[ "$(grep -c "is back" "$log")" -eq "$rounds" ] || fail "each return was not reported exactly once"
echo "jackd1: started with MIDI in $start_ms ms, joined late in $late_ms ms," \
  "back after $rounds kills in ${returns[*]} ms"
echo "jackd1: OK"
