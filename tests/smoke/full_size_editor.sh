#!/usr/bin/env bash
# A pair too large for the screen comes back reduced; the full-size editor (Alt+1) moves a point
# and inserts a horizontal line (Alt+R, then a click); OK hands both to the main window, whose
# "Save mesh" (F2, Return on the proposed name) then writes the grown mesh.
. "$(dirname "$0")/common.sh"
start_x
last_pair 1000x600

start_velant "$1"
xdotool windowfocus --sync "$wid"
xdotool key alt+1
editor=$(new_window "$wid")
[ -n "$editor" ] || fail "Alt+1 opened no editor"
size=$(window_size "$editor")
# The picture in its frame, 1004 wide; below it the buttons, as tall as the font makes them.
[ "${size%x*}" = "1004" ] && [ "${size#*x}" -gt 639 ] && [ "${size#*x}" -lt 700 ] ||
    fail "the editor opened at $size, expected 1004 wide and 640 to 699 high"
xdotool windowfocus --sync "$editor"

# The canvas lies inside the scroll area's frame, a pixel or two in: point 7 is (201, 150) and
# its pick square 6 pixels wide.
xdotool mousemove --window "$editor" 202 151 mousedown 1
xdotool mousemove --window "$editor" 211 161
xdotool mousemove --window "$editor" 221 171 mouseup 1
xdotool key alt+r
xdotool mousemove --window "$editor" 500 250 click 1
xdotool key Return
window_gone "$editor" "the editor did not close"

xdotool windowfocus --sync "$wid"
xdotool key F2
saver=$(new_window "$wid")
[ -n "$saver" ] || fail "F2 opened no file dialog"
xdotool windowfocus --sync "$saver"
xdotool key Return
mesh=$work/a-b-H4-V4.msh
for _ in $(seq 100); do [ -s "$mesh" ] && break; sleep 0.1; done
[ -s "$mesh" ] || fail "no $mesh: the main window did not get four horizontal lines"
[ "$(head -n 1 "$mesh")" = "1000 600 4 4 blue" ] || fail "mesh header: $(head -n 1 "$mesh")"
# Point 7 of the source mesh (the 15th and 16th numbers) left (201, 150); the destination's did not.
src7=$(sed -n 2p "$mesh" | cut -d' ' -f15,16)
dst7=$(sed -n 3p "$mesh" | cut -d' ' -f15,16)
[ "$dst7" = "201 150" ] || fail "destination point 7 is at $dst7"
[ "$src7" != "201 150" ] || fail "source point 7 did not move"
quit_velant
echo "PASS: editor at $size, point 7 moved to ($src7), a line inserted, both handed back"
