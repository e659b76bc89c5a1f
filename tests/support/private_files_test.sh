#!/usr/bin/env bash
# Runs two copies of a test program at once on one shared temporary folder, as two test runs on one machine
# would (two clones, or CI beside a developer's run), each repeating the chosen cases. Both must pass, and the
# shared folder must be empty at the end: a case that writes a fixed name there, rather than in a folder of
# its own made for the run, collides with the other copy or leaves its file behind.
# Usage: private_files_test.sh PROGRAM GTEST_FILTER REPEAT
set -uo pipefail

program="$1"
filter="$2"
repeat="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
shared="$work/shared"
mkdir "$shared"
# testing::TempDir() follows TEST_TMPDIR, std::filesystem::temp_directory_path() and mktemp follow TMPDIR.
export TMPDIR="$shared" TEST_TMPDIR="$shared/"

pids=()
for copy in 1 2; do
  "$program" --gtest_filter="$filter" --gtest_repeat="$repeat" >"$work/$copy.log" 2>&1 &
  pids+=($!)
done
status=0
for copy in 1 2; do
  if ! wait "${pids[$((copy - 1))]}"; then
    echo "FAIL: copy $copy of $(basename "$program") failed beside the other:"
    grep -E '^\[  FAILED  \]|Failure|error' "$work/$copy.log" | sort | uniq -c | head -n 20
    status=1
  fi
done
left="$(find "$shared" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort)"
if [ -n "$left" ]; then
  echo "FAIL: left in the shared temporary folder:"
  echo "$left"
  status=1
fi
[ "$status" -eq 0 ] && echo "private files: OK ($(basename "$program"), $filter, 2 x $repeat runs)"
exit "$status"
