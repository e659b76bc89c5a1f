#!/usr/bin/env bash
# Fails unless the module's dynamic symbol table defines exactly GetPluginFactory, ModuleEntry and ModuleExit.
set -euo pipefail
module="$1"
defined=$(nm -D --defined-only "$module" | awk '{print $3}' | grep -v '^$' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit "
if [ "$defined" != "$expected" ]; then
  echo "unexpected exports: $defined" >&2
  exit 1
fi
echo "exports: $defined"
