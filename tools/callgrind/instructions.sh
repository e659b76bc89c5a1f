#!/bin/sh
# Instructions per second of audio under callgrind, per speed subject: each subject is played for
# SECONDS (default 10) and for 0 seconds at 48 kHz in 64-frame blocks with a note every 6000 frames,
# released 3000 frames later (velocity 120 on every fourth note, else 80); the difference divided by
# SECONDS is what one second of audio costs, without start-up and engine creation.
#
#   tools/callgrind/instructions.sh [-b BUILD_DIR] [-s SECONDS] [SUBJECT...]
#
# BUILD_DIR (default: build) must hold the vq-speed-driver target; subjects default to all of them
# (vq-speed-driver --list). Needs valgrind.
set -eu

build=build
seconds=10
while getopts b:s: opt; do
  case $opt in
  b) build=$OPTARG ;;
  s) seconds=$OPTARG ;;
  *) sed -n '2,11p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

driver=$build/tools/callgrind/vq-speed-driver
if [ ! -x "$driver" ]; then
  echo "no driver at $driver: cmake --build $build --target vq-speed-driver" >&2
  exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }

[ $# -gt 0 ] || set -- $("$driver" --list)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Total instructions of one run, from callgrind's own summary line.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$driver" "$1" "$2" 2>"$work/log" || {
    cat "$work/log" >&2
    exit 1
  }
  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/log"
}

printf '%-18s %14s\n' subject 'M instr/s'
for subject in "$@"; do
  long=$(instructions "$subject" "$seconds")
  none=$(instructions "$subject" 0)
  awk -v s="$subject" -v a="$long" -v b="$none" -v t="$seconds" \
    'BEGIN { printf "%-18s %14.2f\n", s, (a - b) / t / 1e6 }'
done
