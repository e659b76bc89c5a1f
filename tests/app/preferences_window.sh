#!/usr/bin/env bash
# The preferences window in a private Xvfb against a private JACK dummy server, driven with xdotool as a user
# would: the program starts with --preferences on a driver without devices (after the "Error" box where ALSA
# has none; both windows are transient for the main one), JACK and its "system" device are chosen in the
# window, the settings file then holds them and the stream restarts on JACK; Escape closes the window,
# Ctrl+comma, a right-click on the editor's background and a second start with --preferences open it again;
# at a larger editor scale it is as much larger and takes clicks where it draws. Every process started here
# is ended by its PID.
# Usage: preferences_window.sh PROGRAM WORK_FOLDER
set -uo pipefail

app="$1"
work="$2"

source "$(dirname "${BASH_SOURCE[0]}")/jack_session.sh"
export HOME="$work" XDG_CONFIG_HOME="$work/config"
settings="$XDG_DATA_HOME/VellacornQuillon/settings.ini"
mkdir -p "$XDG_DATA_HOME/VellacornQuillon"

window() { xdotool search --name "$1" 2>/dev/null | head -n1; }
has_window() { [ -n "$(window "$1")" ]; }
playing_lines() { grep -c 'now playing through jack "system"' "$work/app.log"; }
# The window a window is transient for, as a decimal id like xdotool's; empty when it names none.
transient_for() {
  local owner
  owner=$(xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
  [ -n "$owner" ] && echo $((owner))
}

# click WINDOW X Y [BUTTON]: a click at a point of a window, in its pixels.
click() {
  xdotool mousemove --window "$1" "$2" "$3" click "${4:-1}" || fail "cannot click at $2,$3"
  sleep 0.3
}

# Positions in the preferences window at scale 1 (pixels are units there): a choice's name is at x 280, the
# driver's at y 102 and the device's at y 174; an open list's first item sits right below its choice, 28
# high, so the first item of the driver list is at y 130 and that of the device list at y 202.
driver_choice=(280 102)
first_driver_item=(280 130)
device_choice=(280 174)
first_device_item=(280 202)

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
start_xvfb
pids+=("$xvfb_pid")

start_jack 48000 512 || fail "the JACK server did not start"

# Whether ALSA offers an output device here decides whether the start raises the soundcard message.
alsa_has_device=1
"$app" --list-devices 2>/dev/null | grep -q '^  alsa: no devices' && alsa_has_device=0

printf '; chosen by hand\n[audio]\ndriver=alsa\n' >"$settings"
"$app" --preferences >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

wait_for 15 bash -c "xdotool search --name 'Preferences|^Error$' | grep -q ." ||
  fail "neither the preferences window nor a message box appeared"
if [ "$alsa_has_device" = 0 ]; then
  box=$(window '^Error$')
  [ -n "$box" ] || fail "no \"Error\" box though ALSA has no output device here"
  grep -q "Error: Please check your soundcard settings in Preferences" "$work/app.log" ||
    fail "the message is not on standard error"
  has_window 'Preferences' && fail "the preferences window opened before the message box was answered"
  [ "$(transient_for "$box")" = "$(window '^VellacornQuillon$')" ] ||
    fail "the message box is not transient for the main window"
  click "$box" 210 114 # its "OK" button
fi
wait_for 10 has_window 'VellacornQuillon Preferences' || fail "no window titled \"VellacornQuillon Preferences\""
prefs=$(window 'VellacornQuillon Preferences')
main=$(window '^VellacornQuillon$')
[ -n "$main" ] || fail "the main window is not there beside the preferences"
[ "$(transient_for "$prefs")" = "$main" ] || fail "the preferences window is not transient for the main window"
xdotool getwindowgeometry "$prefs" | grep -q 'Geometry: 560x536' || fail "unexpected preferences window size"
port_exists "VellacornQuillon:outport 0" && fail "the program plays on JACK before it was chosen"

# Driver: open the list and take its first item, JACK.
click "$prefs" "${driver_choice[@]}"
click "$prefs" "${first_driver_item[@]}"
wait_for 10 port_exists "VellacornQuillon:outport 0" || fail "choosing JACK did not start the stream on JACK"
grep -qx 'driver=jack' "$settings" || fail "the settings file does not hold driver=jack"
[ "$(playing_lines)" -eq 1 ] || fail "the stream did not restart once on JACK"

# Device: the dummy server's "system", chosen from its list, is the one that plays: it is saved, and nothing
# restarts, so a connection made by hand to the program's ports stays.
jack_connect "VellacornQuillon:outport 0" system:playback_2 || fail "could not connect a port by hand"
click "$prefs" "${device_choice[@]}"
click "$prefs" "${first_device_item[@]}"
wait_for 10 grep -qx 'device=system' "$settings" || fail "the settings file does not hold device=system"
[ "$(playing_lines)" -eq 1 ] || fail "choosing the device that plays restarted the stream"
wait_for 10 port_exists "VellacornQuillon:outport 1" || fail "the stream has no ports"
grep -qx '; chosen by hand' "$settings" || fail "the settings file lost a line of its own"

# Escape closes the window and the program plays on; Ctrl+comma and a right-click on the background of the
# editor (here between its boxes) open it again.
xdotool key --window "$prefs" Escape 2>/dev/null
wait_for 5 bash -c "! xdotool search --name 'Preferences' | grep -q ." || fail "Escape did not close the window"
kill -0 "$app_pid" 2>/dev/null || fail "closing the preferences ended the program"
xdotool key --window "$main" ctrl+comma 2>/dev/null
wait_for 5 has_window 'Preferences' || fail "Ctrl+comma did not open the preferences"
xdotool key --window "$(window 'Preferences')" Escape 2>/dev/null
wait_for 5 bash -c "! xdotool search --name 'Preferences' | grep -q ." || fail "Escape did not close the window"
click "$main" 620 150 3
wait_for 5 has_window 'Preferences' || fail "a right-click on the background did not open the preferences"
xdotool key --window "$(window 'Preferences')" Escape 2>/dev/null
wait_for 5 bash -c "! xdotool search --name 'Preferences' | grep -q ." || fail "Escape did not close the window"
# A second start with --preferences hands over to the first, which opens them.
timeout 10 "$app" --preferences >"$work/second.log" 2>&1 || fail "the second start failed"
wait_for 5 has_window 'Preferences' || fail "a second start with --preferences did not open them in the first"

# At the scale the user gives the editor: dragged from 880x512 to 1100x640 (1.25 times its first size), the
# editor opens its preferences 1.25 times as large, and they take clicks where they are drawn: the buffer
# size's right arrow (530,318 at scale 1) steps 512 frames to 1024.
xdotool key --window "$(window 'Preferences')" Escape 2>/dev/null
wait_for 5 bash -c "! xdotool search --name 'Preferences' | grep -q ." || fail "Escape did not close the window"
xdotool mousemove --window "$main" 876 508 mousedown 1 mousemove --window "$main" 1100 640 mouseup 1
wait_for 5 bash -c "xdotool getwindowgeometry '$main' | grep -q 'Geometry: 1100x640'" ||
  fail "the editor did not take the new scale: $(xdotool getwindowgeometry "$main" | tail -n1)"
xdotool key --window "$main" ctrl+comma 2>/dev/null
wait_for 5 has_window 'Preferences' || fail "Ctrl+comma did not open the preferences"
prefs=$(window 'Preferences')
xdotool getwindowgeometry "$prefs" | grep -q 'Geometry: 700x670' ||
  fail "the preferences do not follow the editor's scale: $(xdotool getwindowgeometry "$prefs" | tail -n1)"
click "$prefs" 662 397
wait_for 5 grep -qx 'buffersize=1024' "$settings" || fail "a click at scale 1.25 did not step the buffer size"
# JACK runs its own period: the new size is saved, and neither the stream nor a hand-made connection changes.
[ "$(playing_lines)" -eq 1 ] || fail "a buffer size under JACK restarted the stream"
jack_lsp -c "VellacornQuillon:outport 0" | grep -q '^ *system:playback_2$' ||
  fail "the connection made by hand was dropped"

kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
[ "$exit_status" -eq 0 ] || fail "the program exited with $exit_status"

# A MIDI source with a long Cyrillic JACK name ("a" and 29 "Ж", longer than its box holds), saved as the input:
# the window opens on it and draws every row after its value, with no drawing error on standard error.
long_name="a$(printf 'Ж%.0s' $(seq 29))"
jack_midiseq "$long_name" 48000 0 60 2400 >"$work/long_source.log" 2>&1 &
pids+=("$!")
wait_for 5 port_exists "$long_name:out" || fail "the source with the long name did not appear"
printf '[audio]\ndriver=jack\n[midi]\nin=%s:out\n' "$long_name" >"$settings"
"$app" --preferences >"$work/long_name.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
wait_for 10 has_window 'VellacornQuillon Preferences' || fail "no preferences window with the long name saved"
long_source_connected() { lsp -c | grep -A3 -xF "$long_name:out" | grep -q ':VellacornQuillon$'; }
wait_for 5 long_source_connected ||
  fail "the program did not connect its MIDI input to the source with the long name"
sleep 1 # a few frames, and a list opened over the name
prefs=$(window 'VellacornQuillon Preferences')
click "$prefs" 280 390 # the MIDI input's value opens its list
click "$prefs" 2 2     # and a press beside it closes it
grep -E 'cannot draw|graphics:' "$work/long_name.log" && fail "drawing the long name failed"
kill -TERM "$app_pid"
wait_exit "$app_pid" 5 || fail "the program did not end within 5 s of SIGTERM"
echo "preferences window: OK"
