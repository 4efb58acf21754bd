#!/usr/bin/env bash
# The real program on a real X server: it starts in an empty working directory, shows its
# 550 x 300 window, and Ctrl+Q ends it with exit status 0.
set -u
velant=$1
work=$(mktemp -d)
log=$work/velant.log
cleanup() {
    [ -n "${app:-}" ] && kill "$app" 2>/dev/null
    [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }

# A display number nobody uses.
for n in $(seq 90 140); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $display"

cd "$work" || exit 1
unset QT_QPA_PLATFORM
"$velant" >"$log" 2>&1 &
app=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
[ -n "$wid" ] || fail "no window appeared"
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "550x300" ] || fail "window is $geometry, expected 550x300"

xdotool windowfocus --sync "$wid"
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not end the program"
wait "$app"
status=$?
app=
[ "$status" -eq 0 ] || fail "exit status $status"
[ -z "$(ls -A "$work" | grep -v velant.log)" ] || fail "files left in an empty working directory: $(ls "$work")"
echo "PASS: window 550x300, Ctrl+Q exit status 0"
