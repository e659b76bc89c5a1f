#!/usr/bin/env bash
# Starts the standalone instrument from a build folder: run-app.sh [BUILD_FOLDER [PROGRAM OPTIONS...]].
set -euo pipefail
build="${1:-build}"
[ $# -gt 0 ] && shift
if [ -x "$build/VellacornQuillon-app" ]; then
  exec "$build/VellacornQuillon-app" "$@"
fi
echo "run-app: the standalone program is not built yet ($build/VellacornQuillon-app)" >&2
exit 1
