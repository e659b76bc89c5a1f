#!/usr/bin/env bash
# Installs the Debian packages (and the editor font) the project needs: `setup.sh run` only what building and
# running the standalone program need; `setup.sh test` (the default) everything, for the tests, benchmarks and
# tools as well. Idempotent: when everything is present it installs nothing.
set -euo pipefail

set_name="${1:-test}"
case "$set_name" in
  run | test) ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config
  # standalone host: audio and MIDI
  librtaudio-dev librtmidi-dev libasound2-dev libjack-jackd2-dev libpulse-dev
  # editor toolkit
  libcairo2-dev librsvg2-dev libfreetype-dev libfontconfig-dev libx11-dev libstb-dev
  # the font package is fetched with npm
  nodejs npm
)
if [ "$set_name" = test ]; then
  packages+=(
    git
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # window tests, end-to-end audio tests, the install check
    xvfb xdotool x11-utils jackd2 jack-capture desktop-file-utils
    # PulseAudio and JACK through a private PipeWire: the servers, pw-jack, pactl and parec, and a session bus
    pipewire pipewire-pulse pipewire-jack wireplumber pulseaudio-utils dbus-daemon
    # ALSA's PulseAudio plug-in: an ALSA device over the private PipeWire
    libasound2-plugins
    # real VST3 host for the module tests
    ardour
  )
fi

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    # a package may be satisfied by a binary already on the machine (node and npm often are)
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/fetch-font.sh"
# jackd1 beside jackd2 for the tests that run the program on it: unpacked below the tree, not installed.
if [ "$set_name" = test ]; then
  "$here/fetch-jackd1.sh"
fi
