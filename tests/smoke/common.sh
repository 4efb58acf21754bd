# Shared by the smoke tests: an X server of their own, the program started in an empty working
# directory, and a clean exit.
set -u
work=$(mktemp -d)
log=$work/velant.log
app=
xvfb=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }

# The server takes the first free display itself and writes its number once it listens:
# smoke tests run side by side never pick the same one.
start_x() {
    local number=$work/display
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$number" ] && break; sleep 0.1; done
    display=:$(head -n 1 "$number")
    rm -f "$number"
    export DISPLAY=$display
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start on $display"
}

# Two gradient pictures a.bmp and b.bmp of WxH in the working directory, restored at the next
# start with a mesh of 4 x 3 lines.
last_pair() {
    convert -size "$1" gradient:red-blue "$work/a.bmp" || fail "cannot make a picture"
    convert -size "$1" gradient:green-yellow "$work/b.bmp" || fail "cannot make a picture"
    printf '%s\n%s\n4 3\nblue\nyellow' "$work/a.bmp" "$work/b.bmp" >"$work/lastData.dat"
}

# Starts the program, with any arguments given after it, in the working directory and sets $wid
# to its main window.
start_velant() {
    cd "$work" || exit 1
    unset QT_QPA_PLATFORM
    "$@" >"$log" 2>&1 &
    app=$!
    wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" | head -n 1)
    [ -n "$wid" ] || fail "no window appeared"
}

# Waits for a window of the program's other than those given and prints it.
new_window() {
    local w
    for _ in $(seq 100); do
        w=$(xdotool search --onlyvisible --pid "$app" | grep -v -x -F "$(printf '%s\n' "$@")" | head -n 1)
        [ -n "$w" ] && { echo "$w"; return; }
        sleep 0.1
    done
}

# Waits until a window has gone; fails if it stays.
window_gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --pid "$app" | grep -q "^$1\$" || return 0
        sleep 0.1
    done
    fail "$2"
}

window_size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }

quit_velant() {
    xdotool windowfocus --sync "$wid"
    xdotool key ctrl+q
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "Ctrl+Q did not end the program"
    wait "$app"
    local status=$?
    app=
    [ "$status" -eq 0 ] || fail "exit status $status"
}
