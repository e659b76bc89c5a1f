#!/usr/bin/env bash
# Runs the JACK device layer's test program, which starts and ends dummy servers of its own, under the
# private server name (and private /dev/shm) that every JACK script here gets.
# Usage: jack_layer.sh TEST_PROGRAM WORK_FOLDER
set -uo pipefail

tests="$1"
work="$2"
source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"

"$tests"
