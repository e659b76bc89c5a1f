#!/usr/bin/env bash
# Runs the RtAudio driver's test program against a private PipeWire (pipewire, wireplumber, pipewire-pulse
# and a null sink), with PulseAudio's ALSA plug-in as the default ALSA device of this script's private HOME
# only; the default control device goes through a relay the program makes at $VQ_CTL_RELAY.
# Usage: rt_audio_driver.sh TEST_PROGRAM WORK_FOLDER
set -uo pipefail

tests="$1"
work="$2"
source "$(dirname "${BASH_SOURCE[0]}")/pipewire_session.sh"

export VQ_CTL_RELAY="$work/control-relay"
printf 'pcm.!default { type pulse }\nctl.!default { type pulse server "unix:%s" }\n' "$VQ_CTL_RELAY" \
  >"$HOME/.asoundrc"
start_pipewire || fail "the private PipeWire did not start"
"$tests"
