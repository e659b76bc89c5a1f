#!/usr/bin/env bash
# Fetches the Nunito font files (regular and bold) from their npm package into resources/fonts/ and checks them
# against tools/font.sha256. Does nothing when both files are there and match. tools/setup.sh runs it, and so
# does CMake's configure step when a file is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/resources/fonts"
sums="$root/tools/font.sha256"
package="@expo-google-fonts/nunito@0.4.2"
if [ -f "$sums" ] && (cd "$dest" 2>/dev/null && sha256sum --quiet -c "$sums" >/dev/null 2>&1); then
  exit 0
fi
command -v npm >/dev/null 2>&1 || { echo "fetch-font: npm is not installed (tools/setup.sh installs it)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$tmp" && npm pack --loglevel=error "$package" >/dev/null); then
  echo "fetch-font: npm pack $package failed" >&2
  exit 1
fi
tar -xzf "$tmp"/expo-google-fonts-nunito-0.4.2.tgz -C "$tmp"
# The files are checked before they are put in place, so that a failed fetch leaves nothing half done.
mkdir "$tmp/fonts"
for pair in Nunito_400Regular.ttf:Nunito-Regular.ttf Nunito_700Bold.ttf:Nunito-Bold.ttf; do
  src="$(find "$tmp/package" -name "${pair%%:*}" | head -n 1)"
  [ -n "$src" ] || { echo "fetch-font: $package holds no ${pair%%:*}" >&2; exit 1; }
  cp "$src" "$tmp/fonts/${pair#*:}"
done
if [ -f "$sums" ]; then
  (cd "$tmp/fonts" && sha256sum --quiet -c "$sums") || { echo "fetch-font: checksum mismatch" >&2; exit 1; }
else
  (cd "$tmp/fonts" && sha256sum Nunito-Regular.ttf Nunito-Bold.ttf) >"$sums"
  echo "fetch-font: recorded checksums in $sums"
fi
mkdir -p "$dest"
cp "$tmp/fonts/Nunito-Regular.ttf" "$tmp/fonts/Nunito-Bold.ttf" "$dest/"
