# Shared by the scripts that run the program on a JACK dummy server (sourced, with $work set): a private
# JACK server name, private data and runtime folders, the clean-up that ends every process started here by
# its PID, and small waiting helpers. The play helpers expect $app, $checker, $loop, $period, $record_seconds
# and the notes array.

# JACK keeps its server registry, sockets and semaphores in /dev/shm, and a server that is killed never leaves
# its registry slot: after eight such servers no new one starts on the machine. Each script therefore runs in
# a mount namespace of its own with a private /dev/shm, which vanishes with it whatever happens to its servers.
# Where no namespace can be made (no unshare, no rights), the script runs on the shared one.
if [ -z "${VQ_PRIVATE_SHM:-}" ] && command -v unshare >/dev/null 2>&1; then
  export VQ_PRIVATE_SHM=1
  as_user=()
  [ "$(id -u)" -eq 0 ] || as_user=(--map-root-user)
  # shellcheck disable=SC2016
  if unshare --mount "${as_user[@]}" true 2>/dev/null; then
    exec unshare --mount "${as_user[@]}" bash -c \
      'mount -t tmpfs -o mode=1777 vq-shm /dev/shm 2>/dev/null || true; exec bash "$@"' _ "$0" "$@"
  fi
fi

rm -rf "$work"
mkdir -p "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export JACK_DEFAULT_SERVER="vq-e2e-$$-$RANDOM"
export JACK_NO_START_SERVER=1
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"

pids=()
jack_pid=""
cleanup() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [ -n "$jack_pid" ]; then
    kill -TERM "$jack_pid" 2>/dev/null
    for _ in $(seq 30); do kill -0 "$jack_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    echo "---- $log"
    grep -v '^ALSA lib' "$log" | tail -n 30
  done
  [ -f "${settings:-}" ] && { echo "---- $settings"; cat "$settings"; }
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 50 ms until the command succeeds, for at most SECONDS.
wait_for() {
  local deadline=$(( $(date +%s%N) + $1 * 1000000000 ))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# ms_since NANOSECONDS: the milliseconds since a `date +%s%N` reading.
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# wait_exit PID SECONDS: waits for a child to end and sets exit_status, or fails after SECONDS.
exit_status=""
wait_exit() {
  local pid=$1 tries=$(( $2 * 20 ))
  for _ in $(seq "$tries"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      exit_status=$?
      forget "$pid"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

forget() { # drops a PID that has ended from the clean-up list
  local keep=() pid
  for pid in "${pids[@]}"; do [ "$pid" != "$1" ] && keep+=("$pid"); done
  pids=("${keep[@]}")
}

# libjack can leave a client hanging when many connect at once to a loaded server: every query has a limit.
lsp() { timeout 5 jack_lsp "$@" 2>/dev/null; }
port_exists() { lsp | grep -qxF "$1"; }

start_jack() {
  jackd --no-realtime --sync -t 5000 -d dummy -r "$1" -p "$2" >>"$work/jackd.log" 2>&1 &
  jack_pid=$!
  timeout 15 jack_wait -w >/dev/null 2>&1
}

# A silent source that exists before the program starts, so the settings file can name it; then the program,
# which must connect its MIDI input port to that source by itself. Sets source_pid and app_pid.
source_connected() { lsp -c | grep -A3 -xF 'vqsource:out' | grep -q ':VellacornQuillon$'; }
start_app_on_named_source() {
  jack_midiseq vqsource "$loop" $(( loop - 4800 )) 60 2400 >"$work/source.log" 2>&1 &
  source_pid=$!
  pids+=("$source_pid")
  wait_for 5 port_exists "vqsource:out" || fail "the named source's port did not appear"
  mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
  printf '[audio]\ndriver=jack\n[midi]\nin=vqsource:out\n' >"$XDG_DATA_HOME/VellacornQuillon/settings.ini"
  "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 15 port_exists "VellacornQuillon:outport 1" || fail "the program's audio ports did not appear"
  wait_for 5 source_connected || fail "the program did not connect its MIDI input to the source named in the settings"
}

# jack_rec on the program's outputs for $record_seconds. Sets rec_pid.
start_recording() {
  jack_rec -f "$work/rec.wav" -d "$record_seconds" -b 32 "VellacornQuillon:outport 0" "VellacornQuillon:outport 1" \
    >"$work/jack_rec.log" 2>&1 &
  rec_pid=$!
  pids+=("$rec_pid")
  wait_for 10 bash -c "timeout 5 jack_lsp -c | grep -A3 -xF 'VellacornQuillon:outport 1' | grep -q jackrec" ||
    fail "jack_rec did not connect"
}

# start_notes NAME: a JACK MIDI sequencer client NAME playing the notes in its loop. Sets seq_pid and seq_start.
start_notes() {
  local seq_args=() frame
  for frame in "${notes[@]}"; do seq_args+=("$frame" 60 2400); done
  jack_midiseq "$1" "$loop" "${seq_args[@]}" >"$work/seq.log" 2>&1 &
  seq_pid=$!
  seq_start=$(date +%s%N)
  pids+=("$seq_pid")
}

# Waits for the recording and checks it against the notes. JACK MIDI keeps each message's frame in its
# period, so a note sounds where it was sent, its start measured from the first note's: within 2 frames,
# what the onset of the same sound can move by.
check_recording() {
  local note_list
  note_list=$(IFS=,; echo "${notes[*]}")
  "$checker" "$work/rec.wav" "$note_list" 2 || fail "the recording does not match the notes"
}
