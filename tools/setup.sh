#!/usr/bin/env bash
# Installs every Debian package (and the editor font) the project needs to build, run and test.
# Idempotent: when everything is present it installs nothing.
set -euo pipefail

packages=(
  # toolchain and tests
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  # standalone host: audio and MIDI
  librtaudio-dev librtmidi-dev libasound2-dev libjack-jackd2-dev libpulse-dev
  # editor toolkit
  libcairo2-dev librsvg2-dev libfreetype-dev libfontconfig-dev libx11-dev libstb-dev
  # window tests and end-to-end audio tests
  xvfb xdotool x11-utils jackd2 jack-capture
  # real VST3 host for the module tests
  ardour
  # the font package is fetched with npm
  nodejs npm
)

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
