#!/usr/bin/env bash
# Fetches the Nunito font files from their npm package into resources/fonts/ and checks their checksum.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/resources/fonts"
font="$dest/Nunito-Regular.ttf"
sums="$root/tools/font.sha256"
if [ -f "$font" ] && [ -f "$sums" ] && (cd "$dest" && sha256sum --quiet -c "$sums"); then
  exit 0
fi
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent @expo-google-fonts/nunito@0.4.2 >/dev/null)
tar -xzf "$tmp"/expo-google-fonts-nunito-0.4.2.tgz -C "$tmp"
mkdir -p "$dest"
src="$(find "$tmp/package" -name 'Nunito_400Regular.ttf' | head -n 1)"
bold="$(find "$tmp/package" -name 'Nunito_700Bold.ttf' | head -n 1)"
cp "$src" "$dest/Nunito-Regular.ttf"
cp "$bold" "$dest/Nunito-Bold.ttf"
if [ -f "$sums" ]; then
  (cd "$dest" && sha256sum --quiet -c "$sums") || { echo "fetch-font: checksum mismatch" >&2; exit 1; }
else
  (cd "$dest" && sha256sum Nunito-Regular.ttf Nunito-Bold.ttf) > "$sums"
  echo "fetch-font: recorded checksums in $sums"
fi
