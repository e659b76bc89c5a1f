#!/usr/bin/env bash
# Runs the VST3 editor view's window test in a private Xvfb, so that it never skips for want of a display and
# never opens windows on the user's own one. Every process started here is ended by its PID.
set -euo pipefail

tests="$1"
work="$(mktemp -d)"
xvfb_pid=""

cleanup() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb

"$tests" --gtest_filter='Vst3ViewWindow.*' | tee "$work/out"
grep -q '^\[  PASSED  \] 1 test' "$work/out" || fail "the window test did not run and pass"
