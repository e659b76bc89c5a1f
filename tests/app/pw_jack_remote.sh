#!/usr/bin/env bash
# The standalone program on PipeWire's JACK (pw-jack) where PipeWire serves only on a socket of another name,
# which the user's JACK client configuration names (remote.name in a jack.conf.d drop-in): started before
# PipeWire, the program joins it, makes its JACK MIDI input and connects the source its settings name, and
# notes sent there are heard in a recording of the sink's monitor. Every process started here is ended by its
# PID.
# Usage: pw_jack_remote.sh PROGRAM WORK_FOLDER
set -uo pipefail

app="$1"
work="$2"
remote=vq-studio

source "$(dirname "${BASH_SOURCE[0]}")/pipewire_session.sh"
log="$work/app.log"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
pw_port_exists() { pwlsp | grep -qxF "$1"; }
peak_at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b + 0) }'; }

# Every JACK client of this user reads the drop-in; PipeWire's own servers are told the name directly.
mkdir -p "$XDG_CONFIG_HOME/pipewire/jack.conf.d"
printf 'jack.properties = {\n    remote.name = "%s"\n}\n' "$remote" \
  >"$XDG_CONFIG_HOME/pipewire/jack.conf.d/50-remote.conf"
start_pipewire_on_remote() {
  PIPEWIRE_CORE="$remote" pipewire >>"$work/pipewire.log" 2>&1 &
  pipewire_pids+=("$!")
  wait_for 10 test -S "$XDG_RUNTIME_DIR/$remote" || return 1
  local name
  for name in wireplumber pipewire-pulse; do
    PIPEWIRE_REMOTE="$remote" "$name" >>"$work/$name.log" 2>&1 &
    pipewire_pids+=("$!")
  done
  wait_for 20 pactl info || return 1
  pactl load-module module-null-sink sink_name="$sink" >/dev/null || return 1
  wait_for 10 bash -c "pactl list short sinks | grep -qw '$sink'"
}

mkdir -p "$(dirname "$settings")"
printf '[audio]\ndriver=jack\ndevice=%s\n[midi]\nin=vqsource:out\n' "$device" >"$settings"
pw-jack "$app" >"$log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
sleep 1 # a few rounds of asking for a server
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a server"

start_pipewire_on_remote || fail "the private PipeWire did not start on the socket \"$remote\""
[ ! -e "$XDG_RUNTIME_DIR/pipewire-0" ] || fail "PipeWire made its default socket as well"
since=$(date +%s%N)
pw-jack jack_midiseq vqsource 960000 955200 60 2400 >>"$work/source.log" 2>&1 &
pids+=("$!")
wait_for 10 pw_port_exists "VellacornQuillon:outport 1" || fail "the program did not join PipeWire"
joined_ms=$(ms_since "$since")
wait_for 10 pw_port_exists "VellacornQuillon:VellacornQuillon" || fail "the program has no JACK MIDI input"
wait_for 10 bash -c "timeout 5 pw-jack jack_lsp -c vqsource:out 2>/dev/null | grep -q VellacornQuillon" ||
  fail "the program did not connect the source its settings name"
echo "joined PipeWire on \"$remote\" $joined_ms ms after it was up; MIDI source connected after $(ms_since "$since") ms"

# A note every second from a sequencer connected by hand.
pw-jack jack_midiseq vqnotes 48000 0 60 2400 >>"$work/seq.log" 2>&1 &
pids+=("$!")
wait_for 5 pw_port_exists "vqnotes:out" || fail "the sequencer's port did not appear"
pw-jack jack_connect vqnotes:out "VellacornQuillon:VellacornQuillon" || fail "cannot connect the sequencer"
peak=$(record_peak 3)
echo "peak $peak"
peak_at_least "$peak" 0.01 || fail "the notes were not heard (peak $peak)"

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status after SIGTERM"
echo "pw-jack-remote: OK"
