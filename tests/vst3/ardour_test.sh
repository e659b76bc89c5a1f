#!/usr/bin/env bash
# The instrument in a real host: Ardour 7's VST3 scanner must find the bundle, and its headless Lua session
# tool must render notes through it into a WAV that sounds, stays within +-0.95 and starts every note on the
# frame it was sent. Everything Ardour writes stays in the private folder WORKDIR.
#
#   ardour_test.sh BUNDLE WORKDIR WAV_CHECK
#
# Exit status 77 (skipped) when Ardour 7 is not installed.
set -euo pipefail

bundle="$1"
wavcheck="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour/common.sh"
ardour_prepare "$bundle" "$2" || exit $?

echo "== ardour7-lua render"
cp "$here/ardour/vq_note_feeder.lua" "$work/config/ardour7/scripts/"
cp "$here/ardour/vq_float_wav.preset" "$work/config/ardour7/export/"
mkdir -p "$work/out"
ardour_run_lua "$here/ardour/session.lua" "$work/render.log" "VQ-RENDER-DONE" "s|@MODE@|render|"
if [ ! -s "$work/out/render.wav" ]; then
  echo "FAIL: no rendered WAV"
  exit 1
fi

echo "== saved session"
# Ardour keeps a VST3 instrument's component state in the session file.
if ! grep -q "Vellacorn Quillon" "$work/session/vq.ardour"; then
  echo "FAIL: the saved session does not hold the instrument"
  exit 1
fi
grep -o '<VST3Plugin[^>]*>' "$work/session/vq.ardour" | head -1 || true

echo "== rendered audio"
"$wavcheck" "$work/out/render.wav" 0.95 4801,52813,100831
