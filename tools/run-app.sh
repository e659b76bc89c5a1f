#!/usr/bin/env bash
# Starts the standalone instrument from a build folder.
set -euo pipefail
build="${1:-build}"
if [ -x "$build/VellacornQuillon-app" ]; then
  exec "$build/VellacornQuillon-app"
fi
echo "run-app: the standalone program is not built yet" >&2
exit 1
