#!/usr/bin/env bash
# A real host sees the values the instrument holds: Ardour 7 inserts the instrument into a new session, and
# every automatable parameter as Ardour holds it must equal the instrument's own value (read from the
# component state Ardour saves with the session); again after the session is loaded anew.
#
#   ardour_params_test.sh BUNDLE WORKDIR
#
# Exit status 77 (skipped) when Ardour 7 is not installed.
set -euo pipefail

bundle="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/ardour/common.sh"
ardour_prepare "$bundle" "$2" || exit $?

# The instrument's plain values, one a line, from the component state in the <chunk> of a saved session:
# Ardour's VST3 state stream ("VST3", version, class id, chunk-list offset, the chunks, then the list).
instrument_values() {
  local bin="$work/state.bin"
  grep -o '<chunk>[^<]*' "$1" | head -1 | sed 's/<chunk>//' | base64 -d >"$bin"
  [ "$(head -c 4 "$bin")" = "VST3" ] || { echo "FAIL: no VST3 state in $1" >&2; return 1; }
  local list count i id offset
  list=$(od -A n -t d8 -j 40 -N 8 "$bin" | tr -d ' ')
  [ "$(tail -c +$((list + 1)) "$bin" | head -c 4)" = "List" ] || { echo "FAIL: no chunk list" >&2; return 1; }
  count=$(od -A n -t d4 -j $((list + 4)) -N 4 "$bin" | tr -d ' ')
  for ((i = 0; i < count; i++)); do
    id=$(tail -c +$((list + 9 + 20 * i)) "$bin" | head -c 4)
    offset=$(od -A n -t d8 -j $((list + 12 + 20 * i)) -N 8 "$bin" | tr -d ' ')
    if [ "$id" = "Comp" ]; then
      od -A n -t f8 -v -w8 -j "$offset" -N 408 "$bin" | tr -d ' '
      return 0
    fi
  done
  echo "FAIL: no component state in the chunk list" >&2
  return 1
}

# Prints each parameter whose value in Ardour (LOG) differs from the instrument's (SESSION), then the count.
# Ardour keeps normalised values as floats: 1e-6 is far below any step a user can make and far above their
# rounding.
count_differences() {
  local log="$1" session="$2"
  instrument_values "$session" >"$work/instrument.txt"
  grep '^VQ-PARAM ' "$log" | awk -v tol=1e-6 '
    NR == FNR { value[FNR - 1] = $1; next }
    {
      seen++
      d = $3 - value[$2]; if (d < 0) d = -d
      if (!($2 in value) || d > tol) {
        differ++
        label = $4; for (k = 5; k <= NF; k++) label = label " " $k
        printf "  differs: %d \"%s\": Ardour %s, instrument %s\n", $2, label, $3, value[$2]
      }
    }
    END { if (seen != 49) { printf "  Ardour listed %d parameters, not 49\n", seen; differ += 100 } print differ + 0 }
  ' "$work/instrument.txt" -
}

echo "== insert"
ardour_run_lua "$here/ardour/session.lua" "$work/insert.log" "VQ-PARAMS-DONE" "s|@MODE@|insert|"
inserted=$(count_differences "$work/insert.log" "$work/session/vq.ardour")
echo "$inserted" | sed '$d'
inserted=$(echo "$inserted" | tail -1)

echo "== save and reload"
ardour_run_lua "$here/ardour/session.lua" "$work/reload.log" "VQ-PARAMS-DONE" "s|@MODE@|reload|"
reloaded=$(count_differences "$work/reload.log" "$work/session/reloaded.ardour")
echo "$reloaded" | sed '$d'
reloaded=$(echo "$reloaded" | tail -1)

echo "parameters differing between Ardour and the instrument: $inserted after insertion, $reloaded after reload"
[ "$inserted" -eq 0 ] && [ "$reloaded" -eq 0 ]
