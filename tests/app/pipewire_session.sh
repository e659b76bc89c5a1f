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
# A login session has the folder from its first Pulse server on. Made here, a client of the program that looks
# for a Pulse server as pipewire-pulse starts cannot make it between pipewire-pulse's look and its own mkdir,
# which then fails and ends pipewire-pulse.
mkdir -m 700 "$XDG_RUNTIME_DIR/pulse"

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

# play_on_sink DRIVER SETTINGS: the servers, a JACK dummy server with a sequencer playing a note every second
# (from before the program starts, so that the settings can name the source: where there is no ALSA sequencer
# the program's MIDI input lives on JACK), then the program with the [audio] lines SETTINGS ("\n" between
# them) on DRIVER, playing into the sink at the sink's own rate (the settings name none), its notes heard and
# within full scale. Sets app_pid; expects $app, $settings, $log and $heard.
play_on_sink() {
  local sink_rate stream_rate peak
  start_pipewire || fail "the private PipeWire did not start"
  start_jack 48000 512 || fail "the JACK server did not start"
  jack_midiseq vqnotes 48000 0 60 2400 >"$work/seq.log" 2>&1 &
  pids+=("$!")
  wait_for 5 port_exists "vqnotes:out" || fail "the sequencer's port did not appear"
  mkdir -p "$(dirname "$settings")"
  printf '[audio]\n%b\n[midi]\nin=vqnotes:out\n' "$2" >"$settings"
  "$app" >"$log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 15 grep -q "playing through $1" "$log" || fail "the program did not play through $1"
  wait_for 5 bash -c "pactl list short sink-inputs | grep -q ." || fail "the program has no stream on the sink"
  # The short lists end each line with the format, channels and rate ("float32le 2ch 48000Hz").
  sink_rate=$(pactl list short sinks | awk -v s="$sink" '$2 == s' | rate_in_line)
  stream_rate=$(pactl list short sink-inputs | head -n1 | rate_in_line)
  echo "the stream runs at $stream_rate, the sink at $sink_rate"
  [ -n "$sink_rate" ] && [ "$stream_rate" = "$sink_rate" ] ||
    fail "the stream ($stream_rate) does not run at the sink's rate ($sink_rate)"
  grep -q "playing through $1 .* at ${sink_rate%Hz} Hz" "$log" ||
    fail "the program does not say it plays at ${sink_rate%Hz} Hz"
  peak=$(record_peak 3)
  echo "at the start: peak $peak"
  at_most "$heard" "$peak" || fail "at the start: the notes were not heard (peak $peak)"
  # The instrument holds its output within 0.95; only a resampler on the way takes it beyond full scale.
  at_most "$peak" 1 || fail "at the start: the recording goes beyond full scale (peak $peak)"
}
# On PipeWire's JACK (pw-jack): the JACK client PipeWire makes of the sink, and helpers that ask PipeWire's JACK.
device="$sink Audio/Sink sink"
pwlsp() { timeout 5 pw-jack jack_lsp "$@" 2>/dev/null; }
connected_to_sink() { pwlsp -c "VellacornQuillon:outport 0" | grep -qF "   $device:playback_FL"; }
said() { [ "$(grep -cF "$1" "$log")" -ge "$2" ]; } # said TEXT COUNT: the program's log has TEXT COUNT times

# start_on_pw_jack: the program on PipeWire's JACK, its settings naming the sink and the sequencer vqnotes,
# until it says it plays. Sets app_pid; expects $app, $settings and $log.
start_on_pw_jack() {
  mkdir -p "$(dirname "$settings")"
  printf '[audio]\ndriver=jack\ndevice=%s\n[midi]\nin=vqnotes:out\n' "$device" >"$settings"
  pw-jack "$app" >"$log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
  wait_for 15 grep -q 'playing through jack' "$log" || fail "the program did not play through PipeWire's JACK"
}

rate_in_line() { grep -o '[0-9]*Hz' | tail -n1; }
