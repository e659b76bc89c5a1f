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
work="$2"
wavcheck="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
lua="$(command -v ardour7-lua || true)"
if [ ! -x "$scanner" ] || [ -z "$lua" ]; then
  echo "Ardour 7 is not installed: skipped"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work/config/ardour7/scripts" "$work/config/ardour7/export" "$work/cache" "$work/home" "$work/vst3" \
  "$work/out"
cp -r "$bundle" "$work/vst3/"
name="$(basename "$bundle")"
# Ardour trusts its scan cache only when the cache is newer than the module: date the copy a minute back so
# a scan within the same second still counts.
find "$work/vst3" -exec touch -h -d "1 minute ago" {} +
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/home/.local/share"
export HOME="$work/home" VST3_PATH="$work/vst3"

echo "== ardour-vst3-scanner"
# The scanner's exit status is 0 even when it fails; its output tells.
LD_LIBRARY_PATH="/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  timeout 120 "$scanner" -v -f "$work/vst3/$name" >"$work/scan.log" 2>&1 || true
cat "$work/scan.log"
if ! grep -q "Found Plugin:" "$work/scan.log"; then
  echo "FAIL: the scanner did not report 'Found Plugin:'"
  exit 1
fi

echo "== ardour7-lua render"
cp "$here/ardour/vq_note_feeder.lua" "$work/config/ardour7/scripts/"
cp "$here/ardour/vq_float_wav.preset" "$work/config/ardour7/export/"
sed "s|@WORK@|$work|g" "$here/ardour/render.lua" >"$work/render.lua"
# Ardour 7.3's headless session tool itself sometimes aborts (a port registration race, heap corruption at
# teardown), with any instrument, ours or its own LV2 synth alike. A render counts once the script reports
# that the export finished; an abort after that is reported and tolerated, one before it is retried.
done_ok=0
for attempt in 1 2 3 4 5; do
  rm -rf "$work/session" "$work/out"
  mkdir -p "$work/out"
  status=0
  timeout 300 "$lua" "$work/render.lua" >"$work/render.log" 2>&1 || status=$?
  echo "-- attempt $attempt (status $status)"
  cat "$work/render.log"
  if grep -q "VQ-RENDER-FAILED" "$work/render.log"; then
    echo "FAIL: the render script failed"
    exit 1
  fi
  if grep -q "VQ-RENDER-DONE" "$work/render.log" && [ -s "$work/out/render.wav" ]; then
    [ "$status" -eq 0 ] || echo "note: ardour7-lua exited with status $status after the export had finished"
    done_ok=1
    break
  fi
done
if [ "$done_ok" -ne 1 ]; then
  echo "FAIL: the render did not finish in 5 attempts"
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
