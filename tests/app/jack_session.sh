# Shared by the end-to-end scripts (sourced, with $work set): a private JACK server name, private data and
# runtime folders, the clean-up that ends every process started here by its PID, and small waiting helpers.
# Usage: start_jack RATE PERIOD starts the server as $jack_pid and waits until it answers.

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
  exit 1
}

# wait_for SECONDS COMMAND...: polls every 50 ms until the command succeeds.
wait_for() {
  local tries=$(( $1 * 20 ))
  shift
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}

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

port_exists() { jack_lsp 2>/dev/null | grep -qxF "$1"; }

start_jack() {
  jackd --no-realtime --sync -t 5000 -d dummy -r "$1" -p "$2" >>"$work/jackd.log" 2>&1 &
  jack_pid=$!
  timeout 15 jack_wait -w >/dev/null 2>&1
}
