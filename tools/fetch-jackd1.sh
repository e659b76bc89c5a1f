#!/usr/bin/env bash
# Unpacks Debian's jackd1 server and its libjack (packages jackd1 and libjack0) into a folder of their own, for
# the tests that run the program on jackd1: the two conflict with jackd2 as installed packages, so they are
# only downloaded and unpacked, never installed. Works as any user; idempotent (nothing is fetched when the
# folder already holds them).
# Usage: fetch-jackd1.sh [FOLDER]   (default: .cache/jackd1 in the source tree)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
dest="${1:-$(dirname "$here")/.cache/jackd1}"
stamp="$dest/unpacked"

if [ -f "$stamp" ] && [ -x "$dest/usr/bin/jackd" ]; then
  exit 0
fi

download="$(mktemp -d)"
trap 'rm -rf "$download"' EXIT
# As root, apt would hand the download to its own unprivileged user, who cannot write to this folder.
apt_options=()
[ "$(id -u)" -ne 0 ] || apt_options=(-o APT::Sandbox::User=root)
fetch() { (cd "$download" && apt-get download -q "${apt_options[@]}" jackd1 libjack0); }
if ! fetch; then
  # The package lists may not be there yet on a fresh machine.
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -q
  fetch
fi

rm -rf "$dest"
mkdir -p "$dest"
for deb in "$download"/*.deb; do
  dpkg-deb -x "$deb" "$dest"
  dpkg-deb -f "$deb" Package Version | paste -sd ' ' >>"$stamp.tmp"
done
mv "$stamp.tmp" "$stamp"
echo "fetch-jackd1: unpacked $(paste -sd ',' "$stamp") into $dest"
