#!/usr/bin/env bash
# Started as the application menu starts it, in an empty home, Velant makes its folder under the
# user's data folder and keeps "settings.cfg" and "lastData.dat" there, whatever the working
# directory holds; started plainly, it keeps them in the working directory.
. "$(dirname "$0")/common.sh"
start_x
export HOME=$work/home
unset XDG_DATA_HOME
mkdir "$HOME"
own=$HOME/.local/share/velant
convert -size 120x90 gradient:red-blue "$work/a.bmp" || fail "cannot make a picture"
convert -size 120x90 gradient:green-yellow "$work/b.bmp" || fail "cannot make a picture"
pair=$(printf '%s\n%s\n4 3\nblue\nyellow' "$work/a.bmp" "$work/b.bmp")
# The working directory's own last pair, which only a plain start restores.
echo -n "$pair" >"$work/lastData.dat"

# "Set mesh" (Alt+S) with its proposed counts, which writes the last data.
set_mesh() {
    xdotool windowfocus --sync "$wid"
    xdotool key alt+s
    local dialog
    dialog=$(new_window "$wid")
    [ -n "$dialog" ] || fail "Alt+S opened no dialog"
    xdotool windowfocus --sync "$dialog"
    xdotool key Return
    window_gone "$dialog" "the mesh dialog did not close"
}
# File -> Options, accepted as it is, which writes the settings.
accept_options() {
    xdotool windowfocus --sync "$wid"
    xdotool key alt+f Down Down Return
    local dialog
    dialog=$(new_window "$wid")
    [ -n "$dialog" ] || fail "File -> Options opened no dialog"
    xdotool windowfocus --sync "$dialog"
    xdotool key Return
    window_gone "$dialog" "the options did not close"
}
wait_for() {
    for _ in $(seq 50); do [ -s "$1" ] && return; sleep 0.1; done
    fail "$2"
}

start_velant "$1" --from-menu
[ -d "$own" ] || fail "no $own after the first start from the menu"
[ "$(window_size "$wid")" = "550x300" ] ||
    fail "started from the menu, the window is $(window_size "$wid"): the working pair came back"
accept_options
wait_for "$own/settings.cfg" "the options were not saved in $own"
quit_velant

# The next start from the menu restores the pair kept there, and writes there again.
echo -n "$pair" >"$own/lastData.dat"
start_velant "$1" --from-menu
size=$(window_size "$wid")
[ "${size%x*}" = "244" ] || fail "the pair in $own did not come back: the window is $size"
rm "$own/lastData.dat"
set_mesh
wait_for "$own/lastData.dat" "the last data was not written in $own"
quit_velant
[ "$(cat "$work/lastData.dat")" = "$pair" ] || fail "the working directory's last data changed"
[ -e "$work/settings.cfg" ] && fail "the menu's start wrote settings.cfg in the working directory"

# Started plainly: the working directory, whatever the data folder holds.
rm "$own/lastData.dat" "$own/settings.cfg" "$own/lastData.msh"
start_velant "$1"
size=$(window_size "$wid")
[ "${size%x*}" = "244" ] || fail "the working directory's pair did not come back: $size"
rm "$work/lastData.dat"
set_mesh
accept_options
wait_for "$work/lastData.dat" "the last data was not written in the working directory"
wait_for "$work/settings.cfg" "the options were not saved in the working directory"
quit_velant
[ -z "$(ls -A "$own")" ] || fail "a plain start wrote into $own: $(ls "$own")"
echo "PASS: from the menu the files go to $own, started plainly to the working directory"
