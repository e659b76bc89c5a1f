# Shared by the Ardour tests: a private Ardour world in WORKDIR with a copy of the bundle that Ardour's VST3
# scanner has cached, so its headless Lua tool lists the instrument. Sourced; sets `lua` and `work`.
#
#   ardour_prepare BUNDLE WORKDIR     returns 77 when Ardour 7 is not installed, 1 when the scan fails

ardour_prepare() {
  local bundle="$1"
  work="$2"
  local scanner=/usr/lib/ardour7/ardour-vst3-scanner
  lua="$(command -v ardour7-lua || true)"
  if [ ! -x "$scanner" ] || [ -z "$lua" ]; then
    echo "Ardour 7 is not installed: skipped"
    return 77
  fi

  rm -rf "$work"
  mkdir -p "$work/config/ardour7/scripts" "$work/config/ardour7/export" "$work/cache" "$work/home" "$work/vst3"
  cp -r "$bundle" "$work/vst3/"
  local name
  name="$(basename "$bundle")"
  # Ardour trusts its scan cache only when the cache is newer than the module: date the copy a minute back so
  # a scan within the same second still counts.
  find "$work/vst3" -exec touch -h -d "1 minute ago" {} +
  export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_DATA_HOME="$work/home/.local/share"
  export HOME="$work/home" VST3_PATH="$work/vst3"
  # Ardour 7.3's AVX-512 buffer mixing writes past export buffers on machines that have AVX-512; flags 95 keep
  # it on its AVX routines, so no run needs a retry that could hide a fault of ours.
  export ARDOUR_FPU_FLAGS=95

  echo "== ardour-vst3-scanner"
  # The scanner's exit status is 0 even when it fails; its output tells.
  LD_LIBRARY_PATH="/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    timeout 120 "$scanner" -v -f "$work/vst3/$name" >"$work/scan.log" 2>&1 || true
  cat "$work/scan.log"
  if ! grep -q "Found Plugin:" "$work/scan.log"; then
    echo "FAIL: the scanner did not report 'Found Plugin:'"
    return 1
  fi
}

# Runs one Lua session script with ardour7-lua, its @WORK@ and any further "s|...|...|" sed expressions
# applied; its output goes to LOG and is shown. Fails when the tool exits with an error or the script did not
# print DONE_MARK.
#
#   ardour_run_lua SCRIPT LOG DONE_MARK [sed expressions...]
ardour_run_lua() {
  local script="$1" log="$2" mark="$3"
  shift 3
  local expr=(-e "s|@WORK@|$work|g")
  local e
  for e in "$@"; do expr+=(-e "$e"); done
  sed "${expr[@]}" "$script" >"$log.lua"
  local status=0
  timeout 300 "$lua" "$log.lua" >"$log" 2>&1 || status=$?
  echo "-- $(basename "$script") (status $status)"
  cat "$log"
  if [ "$status" -ne 0 ] || ! grep -q "$mark" "$log"; then
    echo "FAIL: $(basename "$script") did not finish cleanly"
    return 1
  fi
}
