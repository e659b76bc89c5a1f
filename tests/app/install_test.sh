#!/usr/bin/env bash
# Installs the build into a private prefix and checks the tree: the program, its resources with both font
# files (the recorded ones), the desktop entry (valid, naming the program, the icon and the window class), the
# icon and the VST3 bundle with both font files, in the build folder and installed. A build that made only the
# program installs it with its font and no VST3 bundle folder. Then the installed program answers --help and
# --list-devices and, in a private Xvfb with a private JACK dummy server, opens a window whose WM_CLASS is the
# desktop entry's StartupWMClass and whose _NET_WM_PID is the program's.
# Every process started here is ended by its PID.
# Usage: install_test.sh BUILD_FOLDER WORK_FOLDER
set -uo pipefail

build="$1"
work="$2"
source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
xvfb_pid=""
stop_xvfb() { [ -n "$xvfb_pid" ] && kill -TERM "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null; }
trap 'cleanup; stop_xvfb' EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed"

app="$prefix/bin/VellacornQuillon-app"
entry="$prefix/share/applications/VellacornQuillon.desktop"
[ -x "$app" ] || fail "no program at $app"
for f in "$entry" "$prefix/share/icons/hicolor/scalable/apps/VellacornQuillon.svg" \
  "$prefix/share/VellacornQuillon/svg/logo.svg" "$prefix/share/VellacornQuillon/img/texture.png" \
  "$prefix/share/VellacornQuillon/fonts/Nunito-Regular.ttf" \
  "$prefix/lib/vst3/VellacornQuillon.vst3/Contents/x86_64-linux/VellacornQuillon.so" \
  "$prefix/lib/vst3/VellacornQuillon.vst3/Contents/Resources/svg/logo.svg"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done
grep -rq "$HOME/.vst3" "$work/install.log" && fail "the install wrote outside the prefix"

# Both font files, byte for byte the recorded ones, wherever the editor may look for them.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
source_dir="$(cached CMAKE_HOME_DIRECTORY)"
for fonts in "$prefix/share/VellacornQuillon/fonts" "$build/VellacornQuillon.vst3/Contents/Resources/fonts" \
  "$prefix/lib/vst3/VellacornQuillon.vst3/Contents/Resources/fonts"; do
  (cd "$fonts" 2>/dev/null && sha256sum --quiet -c "$source_dir/tools/font.sha256") >"$work/fonts.log" 2>&1 ||
    { cat "$work/fonts.log"; fail "the font is not all there: ${fonts#"$work"/}"; }
done

# A build that made only the program (as `make run` does): configured afresh without the tests, the program put
# where its build would put it, then installed.
app_build="$work/app-only-build"
app_prefix="$work/app-only-prefix"
cmake -S "$source_dir" -B "$app_build" -G "$(cached CMAKE_GENERATOR)" -DVQ_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" >"$work/app-only-configure.log" 2>&1 ||
  fail "configuring a build of the program alone failed"
cp "$build/VellacornQuillon-app" "$app_build/"
cmake --install "$app_build" --prefix "$app_prefix" >"$work/app-only-install.log" 2>&1 ||
  fail "installing a build of the program alone failed"
[ -x "$app_prefix/bin/VellacornQuillon-app" ] || fail "the program alone: no program installed"
(cd "$app_prefix/share/VellacornQuillon/fonts" 2>/dev/null && sha256sum --quiet -c "$source_dir/tools/font.sha256") \
  >"$work/fonts.log" 2>&1 || { cat "$work/fonts.log"; fail "the program alone: the font is not all there"; }
[ -e "$app_prefix/lib/vst3" ] &&
  { find "$app_prefix/lib/vst3"; fail "the program alone: the install made a VST3 folder without a module"; }

desktop-file-validate "$entry" >"$work/validate.log" 2>&1 || { cat "$work/validate.log"; fail "invalid desktop entry"; }
value() { sed -n "s/^$1=//p" "$entry"; }
[ -x "$prefix/bin/$(value Exec | cut -d' ' -f1)" ] || fail "the entry's Exec is not the installed program"
[ "$(value Icon)" = VellacornQuillon ] || fail "the entry's Icon is not the installed icon"
wm_class="$(value StartupWMClass)"
[ -n "$wm_class" ] || fail "the entry has no StartupWMClass"

"$app" --help >"$work/help.log" 2>&1 || fail "--help failed"
grep -q "Usage:" "$work/help.log" || fail "--help printed no usage"
timeout 20 "$app" --list-devices >"$work/list.log" 2>&1 || fail "--list-devices failed"
grep -q "Audio drivers" "$work/list.log" || fail "--list-devices listed nothing"

start_jack 48000 512 || fail "the JACK server did not start"
start_xvfb
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"
printf '[audio]\ndriver=jack\n' >"$XDG_DATA_HOME/VellacornQuillon/settings.ini"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wid="$(timeout 20 xdotool search --sync --pid "$app_pid" | head -n1)" || fail "the installed program opened no window"
xprop -id "$wid" WM_CLASS _NET_WM_PID >"$work/xprop.log" 2>&1
grep -qxF "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" "$work/xprop.log" ||
  { cat "$work/xprop.log"; fail "WM_CLASS does not match StartupWMClass=$wm_class"; }
grep -qxF "_NET_WM_PID(CARDINAL) = $app_pid" "$work/xprop.log" || { cat "$work/xprop.log"; fail "wrong _NET_WM_PID"; }
grep -q "cannot load" "$work/app.log" && fail "the installed program is missing resources"
kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the installed program did not end on SIGTERM"
echo "install: OK"
