#!/usr/bin/env bash
# A large pair comes back at start, and its preview opens with the whole window, slider and buttons
# included, inside the 1280 x 1024 screen. At 3200 x 2560 the width overshoots its bound by more
# pixels, but the height's bound is the tighter: fitted by the width, the window would reach 1052
# pixels down.
. "$(dirname "$0")/common.sh"
start_x
last_pair 3200x2560

start_velant "$1"
xdotool windowfocus --sync "$wid"
xdotool key ctrl+alt+s
preview=$(new_window "$wid")
[ -n "$preview" ] || fail "Ctrl+Alt+S opened no preview"
geometry=$(xdotool getwindowgeometry "$preview")
position=$(echo "$geometry" | sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p')
size=$(echo "$geometry" | sed -n 's/.*Geometry: //p')
x=${position%,*} y=${position#*,} w=${size%x*} h=${size#*x}
screen=$(xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\).*/\1/p')
sw=${screen%x*} sh=${screen#*x}
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "$sw" ] && [ $((y + h)) -le "$sh" ] ||
    fail "the preview is $size at $position, beyond the $screen screen"
xdotool windowfocus --sync "$preview"
xdotool key Escape
window_gone "$preview" "the preview did not close"
quit_velant
echo "PASS: preview of a 3200 x 2560 pair $size at $position inside the $screen screen"
