#!/usr/bin/env bash
# What the program's open window costs while no audio server runs at all and the driver is chosen
# automatically: the device watcher keeps asking for JACK, PulseAudio and ALSA, and for a MIDI input, and that
# asking must stay cheap. The program runs in a private Xvfb with private runtime, data and shared-memory
# folders (no server of anyone else's can answer there); its CPU time (user and system, from /proc) over
# SECONDS is compared with a generous bound, in per cent of one core. Every process started here is ended by
# its PID.
# Exits with 77 (skipped) where a driver answers after all.
# The UI thread's own share (drawing the window) is bounded on its own, generously; the rest, where the
# watcher asks for servers, more tightly.
# Usage: idle_cost.sh PROGRAM WORK_FOLDER [SECONDS [BOUND_PERCENT [BESIDES_UI_BOUND_PERCENT]]]
set -uo pipefail

app="$1"
work="$2"
seconds="${3:-10}"
bound="${4:-3}"
devices_bound="${5:-0.5}"

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"
export HOME="$work" XDG_CONFIG_HOME="$work/config"
unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_CLIENTCONFIG PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
# A machine with a sound card (or a system-wide server) has a driver that answers: nothing to measure there.
if [ "$("$app" --list-devices 2>/dev/null | grep -c ': no devices$')" -ne 3 ]; then
  echo "SKIP: a driver answers here"
  exit 77
fi
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
: >"$settings"

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")

. "$(dirname "${BASH_SOURCE[0]}")/cpu_use.sh"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 15 bash -c "xdotool search --name '^VellacornQuillon$' | grep -q ." || fail "the main window did not open"
# Without any server the start raises the soundcard message; it is answered so that the window stays alone.
if wait_for 5 bash -c "xdotool search --name '^Error$' | grep -q ."; then
  xdotool mousemove --window "$(xdotool search --name '^Error$' | head -n1)" 210 114 click 1
fi
sleep 4 # past the start's own work and the message box's closing, into the watcher's rounds
kill -0 "$app_pid" 2>/dev/null || fail "the program ended without a server"

percent=$(cpu_percent "$app_pid" "$seconds")
devices=$(cat "$work/besides-main.txt")
echo "idle cost without a server over $seconds s: $percent % of a core, $devices % besides the UI thread;" \
  "ticks by live thread (id, name, ticks):"
cat "$work/threads.txt"

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
at_most "$percent" "$bound" || fail "the idle program used $percent % of a core (at most $bound %)"
at_most "$devices" "$devices_bound" ||
  fail "the idle program's threads besides the UI used $devices % of a core (at most $devices_bound %)"
echo "idle cost: OK"
