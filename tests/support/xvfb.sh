# Sourced by the window tests: starts a private Xvfb on a display number it picks itself and exports DISPLAY.
# Expects $work (a scratch folder) and a fail function; sets xvfb_pid for the caller's cleanup.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}
