#!/usr/bin/env bash
# The real program on a real X server: it starts in an empty working directory, shows its
# 550 x 300 window, and Ctrl+Q ends it with exit status 0.
. "$(dirname "$0")/common.sh"
start_x
start_velant "$1"
[ "$(window_size "$wid")" = "550x300" ] || fail "window is $(window_size "$wid"), expected 550x300"
quit_velant
[ -z "$(ls -A "$work" | grep -v velant.log)" ] || fail "files left in the working directory: $(ls "$work")"
echo "PASS: window 550x300, Ctrl+Q exit status 0"
