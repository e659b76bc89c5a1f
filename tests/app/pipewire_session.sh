# Shared by the scripts that run the program on a private PipeWire (sourced, with $work set): a session bus of
# its own, everything jack_session.sh gives (private runtime and data folders, a private /dev/shm, clean-up
# by PID, waiting helpers), and PipeWire, WirePlumber and pipewire-pulse started and ended there, with a null
# sink to play into. Nothing here reaches another user's or test's servers.

# WirePlumber and PipeWire talk on the session bus; a private one ends with the script.
if [ -z "${VQ_PRIVATE_BUS:-}" ]; then
  export VQ_PRIVATE_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_CLIENTCONFIG PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR

sink=vqsink
pipewire_pids=()

# Starts the three servers and the null sink, and prints how long that took. False when they do not come up.
start_pipewire() {
  local since name
  since=$(date +%s%N)
  # WirePlumber and pipewire-pulse give up at once when PipeWire does not answer yet (a loaded machine); a
  # killed PipeWire leaves its socket behind.
  rm -f "$XDG_RUNTIME_DIR/pipewire-0"
  pipewire >>"$work/pipewire.log" 2>&1 &
  pipewire_pids+=("$!")
  wait_for 20 test -S "$XDG_RUNTIME_DIR/pipewire-0" || return 1
  for name in wireplumber pipewire-pulse; do
    "$name" >>"$work/$name.log" 2>&1 &
    pipewire_pids+=("$!")
  done
  wait_for 20 pactl info || return 1
  pactl load-module module-null-sink sink_name="$sink" >/dev/null || return 1
  wait_for 10 bash -c "pactl list short sinks | grep -qw '$sink'" || return 1
  echo "PipeWire, WirePlumber, pipewire-pulse and the sink up after $(( ($(date +%s%N) - since) / 1000000 )) ms"
}

# stop_pipewire SIGNAL: ends the three with SIGNAL and waits until each is gone.
stop_pipewire() {
  local pid
  for pid in "${pipewire_pids[@]}"; do kill "-$1" "$pid" 2>/dev/null; done
  for pid in "${pipewire_pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  pipewire_pids=()
}

# The clean-up of jack_session.sh, with the PipeWire servers ended first.
trap 'stop_pipewire TERM; cleanup' EXIT

# record_peak SECONDS: records the sink's monitor for SECONDS and prints the largest sample magnitude.
record_peak() {
  timeout "$1" parec --device="$sink.monitor" --format=float32le --channels=2 --rate=48000 --raw \
    >"$work/rec.raw" 2>>"$work/parec.log"
  od -An -v -f "$work/rec.raw" | awk '{ for (i = 1; i <= NF; i++) { v = $i < 0 ? -$i : $i; if (v > m) m = v } }
    END { printf "%.4f\n", m }'
}
