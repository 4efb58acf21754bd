#!/usr/bin/env bash
# The last pair comes back at start with its mesh, and Ctrl+Alt+S opens the preview of the
# morph, which the user closes before quitting.
. "$(dirname "$0")/common.sh"
start_x
last_pair 120x90

start_velant "$1"
size=$(window_size "$wid")
[ "${size%x*}" = "244" ] || fail "restored window is $size, expected 244 wide"

xdotool windowfocus --sync "$wid"
xdotool key ctrl+alt+s
preview=$(new_window "$wid")
[ -n "$preview" ] || fail "Ctrl+Alt+S opened no preview"
xdotool windowfocus --sync "$preview"
xdotool key Escape
window_gone "$preview" "the preview did not close"
quit_velant
echo "PASS: pair restored at 244 wide, preview opened and closed, exit status 0"
