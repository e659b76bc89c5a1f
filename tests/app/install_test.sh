#!/usr/bin/env bash
# Installs the build into a private prefix, once as a user does and once staged under DESTDIR as a distribution
# package is built, and compares every path of each tree with the layout it should have: the program, the
# desktop entry, the icon, the editor's artwork and both font files, and the VST3 bundle with its module and
# the same resources; nothing missing, nothing more, nothing outside the stage. The font files are the recorded
# ones, in the build folder's bundle and installed. The app component alone, and a build that made only the
# program (staged too), install the same without the bundle. The desktop entry is valid and names the program,
# the icon and the window class. Then the installed program answers --help and --list-devices and, in a private
# Xvfb with a private JACK dummy server, opens a window whose WM_CLASS is the desktop entry's StartupWMClass and
# whose _NET_WM_PID is the program's.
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

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
source_dir="$(cached CMAKE_HOME_DIRECTORY)"

# layout all|app: the files an install puts under its prefix; "app" is the program's component, without the
# bundle. The artwork follows the source folders, so that a file added there needs no change here.
layout() {
  echo bin/VellacornQuillon-app
  echo share/applications/VellacornQuillon.desktop
  echo share/icons/hicolor/scalable/apps/VellacornQuillon.svg
  (cd "$source_dir/resources" && find svg img -type f) | sed 's|^|share/VellacornQuillon/|'
  sed -E 's|^[0-9a-f]+ +\*?|share/VellacornQuillon/fonts/|' "$source_dir/tools/font.sha256"
  [ "$1" = all ] || return 0
  echo lib/vst3/VellacornQuillon.vst3/Contents/x86_64-linux/VellacornQuillon.so
  (cd "$source_dir/resources" && find . -type f) | sed 's|^\./|lib/vst3/VellacornQuillon.vst3/Contents/Resources/|'
}
# check_tree ROOT UNDER all|app NAME: every path in ROOT, folders included, is the layout's below UNDER (relative
# to ROOT) or a folder above it; nothing missing, nothing more. Leaves NAME.installed in the work folder.
check_tree() {
  layout "$3" | awk -v under="$2" '{ print under $0 }' |
    awk -F/ '{ path = $1; print path; for (i = 2; i <= NF; i++) { path = path "/" $i; print path } }' |
    LC_ALL=C sort -u >"$work/$4.expected"
  (cd "$1" 2>/dev/null && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) >"$work/$4.installed"
  diff -U0 "$work/$4.expected" "$work/$4.installed" >"$work/$4.diff" ||
    { cat "$work/$4.diff"; fail "$4: the installed tree is not the expected layout (- missing, + not expected)"; }
}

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
check_tree "$prefix" "" all prefix

# Staged, as a distribution package is built: everything lands under DESTDIR followed by the prefix, and nothing
# in the prefix itself. The prefix lies in the work folder so that an install ignoring DESTDIR writes nowhere
# else, even as root.
stage="$work/stage"
staged_prefix="$work/staged-prefix"
DESTDIR="$stage" cmake --install "$build" --prefix "$staged_prefix" >"$work/staged-install.log" 2>&1 ||
  fail "the staged install failed"
[ -e "$staged_prefix" ] && fail "the staged install wrote into the prefix instead of under DESTDIR"
check_tree "$stage" "${staged_prefix#/}/" all staged

# The program's component alone, as one user installs it, with a prefix relative to the current folder.
(cd "$work" && cmake --install "$build" --prefix component-prefix --component app) \
  >"$work/component-install.log" 2>&1 || fail "installing the app component failed"
check_tree "$work/component-prefix" "" app component
grep -q "$HOME/.vst3" "$work"/*install.log && fail "an install wrote outside its prefix"

# Both font files, byte for byte the recorded ones, wherever the editor may look for them.
for fonts in "$prefix/share/VellacornQuillon/fonts" "$build/VellacornQuillon.vst3/Contents/Resources/fonts" \
  "$prefix/lib/vst3/VellacornQuillon.vst3/Contents/Resources/fonts" \
  "$stage$staged_prefix/lib/vst3/VellacornQuillon.vst3/Contents/Resources/fonts"; do
  (cd "$fonts" 2>/dev/null && sha256sum --quiet -c "$source_dir/tools/font.sha256") >"$work/fonts.log" 2>&1 ||
    { cat "$work/fonts.log"; fail "the font is not all there: ${fonts#"$work"/}"; }
done

# A build that made only the program (as `make run` does): configured afresh without the tests, the program put
# where its build would put it, then installed, plainly and staged.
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
check_tree "$app_prefix" "" app app-only
DESTDIR="$work/app-only-stage" cmake --install "$app_build" --prefix "$staged_prefix" \
  >"$work/app-only-staged-install.log" 2>&1 || fail "the staged install of a build of the program alone failed"
[ -e "$staged_prefix" ] && fail "the program alone: the staged install wrote into the prefix instead of under DESTDIR"
check_tree "$work/app-only-stage" "${staged_prefix#/}/" app app-only-staged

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
