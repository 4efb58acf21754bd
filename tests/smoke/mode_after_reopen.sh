#!/usr/bin/env bash
# The horizontal line mode (Alt+R) is on when the source picture is opened again (Ctrl+S), which
# drops the mesh: a click in the picture then finds no mode and no mesh, and the program runs on.
. "$(dirname "$0")/common.sh"
start_x
last_pair 240x180

start_velant "$1"
xdotool windowfocus --sync "$wid"
xdotool key alt+r
xdotool key ctrl+s
opener=$(new_window "$wid")
[ -n "$opener" ] || fail "Ctrl+S opened no file dialog"
xdotool windowfocus --sync "$opener"
xdotool type "$work/a.bmp"
xdotool key Return
window_gone "$opener" "the file dialog did not close"

# Inside the source picture, below the menu bar, in a cell of the dropped mesh.
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 100 100 click 1
xdotool mousemove --window "$wid" 130 120 click 1
sleep 0.5
kill -0 "$app" 2>/dev/null || fail "the program ended after the click"

# No mesh: "Save mesh" (F2) is off and opens nothing.
xdotool windowfocus --sync "$wid"
xdotool key F2
for _ in $(seq 15); do
    other=$(xdotool search --onlyvisible --pid "$app" | grep -v -x "$wid" | head -n 1)
    [ -n "$other" ] && fail "F2 opened a window: the mesh is still there"
    sleep 0.1
done
quit_velant
echo "PASS: the mode and the mesh went with the reopened picture; the clicks did nothing"
