#!/usr/bin/env bash
# vq-render by preset name: "--preset cyclone" renders exactly what the cyclone row's 51 values give, later
# --param values change it, an unknown name is refused with the list of names, and the spectrum says why it
# has no peaks (silence, or too few frames).
set -euo pipefail

render="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The "cyclone" row, parameter 0 to 50.
cyclone=(1 0.7861 0.6945 0.2931 0.9621 0.61 0.429 0.367 0.54 0.3835 6 0.0346 0.6702 0.2991 0.8085 0.484 0.3367
  1.0 0 0 0.8825 0.8462 0.2697 1 3 0.7321 0.3621 0.7622 0.7385 1 0 0.5751 0.6718 0.2448 0 0.9091 3 0.8764
  0.3348 0 0.035 0 0.6467 0 0.5816 0.5695 0.2322 0 1 1 0)
by_value=()
for i in "${!cyclone[@]}"; do by_value+=(--param "$i=${cyclone[$i]}"); done
notes=(--seconds 0.25 --note 30@0 --off 30@0.1)

"$render" "$work/name.wav" --preset cyclone "${notes[@]}" >/dev/null
"$render" "$work/values.wav" "${by_value[@]}" "${notes[@]}" >/dev/null
cmp -s "$work/name.wav" "$work/values.wav" || fail "--preset cyclone differs from the cyclone row's values"

"$render" "$work/name.wav" --preset cyclone --param 45=0.2 --param 0=4 "${notes[@]}" >/dev/null
"$render" "$work/values.wav" "${by_value[@]}" --param 45=0.2 --param 0=4 "${notes[@]}" >/dev/null
cmp -s "$work/name.wav" "$work/values.wav" || fail "--param after --preset does not change the preset's values"
"$render" "$work/init.wav" --preset init "${notes[@]}" >/dev/null
cmp -s "$work/name.wav" "$work/init.wav" && fail "two presets rendered alike"

status=0
"$render" "$work/x.wav" --preset Cyclone "${notes[@]}" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown preset gave status $status"
grep -q "unknown preset 'Cyclone'" "$work/err" || fail "no message for an unknown preset: $(head -c 300 "$work/err")"
grep -q "init, schick, schock, " "$work/err" || fail "the unknown-preset message does not list the names"
[ ! -e "$work/x.wav" ] || fail "a file was written for an unknown preset"

"$render" "$work/quiet.wav" --seconds 0.25 --spectrum 0.1 >"$work/out"
grep -q "spectrum: the left channel is silent" "$work/out" || fail "silence not named: $(cat "$work/out")"
"$render" "$work/short.wav" --preset cyclone --note 30@0 --seconds 0.25 --spectrum 0.249 >"$work/out"
grep -q "spectrum: too few frames" "$work/out" || fail "a short tail not named: $(cat "$work/out")"
echo "vq-render --preset: same render as the row's values, unknown names refused, empty spectra explained"
