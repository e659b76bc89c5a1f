#!/usr/bin/env bash
# Runs one command (a test program with its arguments) on a private Xvfb display of its own, with
# VQ_PRIVATE_DISPLAY=1 telling it so, and exits with the command's status. Xvfb is ended by its PID.
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]
set -uo pipefail

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null; fi
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb
VQ_PRIVATE_DISPLAY=1 "$@"
