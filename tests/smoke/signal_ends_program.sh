#!/usr/bin/env bash
# The real program on a real X server: SIGTERM, with no job under way, ends it at once with
# exit status 143, as SIGINT does with 130, and leaves nothing in the working directory.
. "$(dirname "$0")/common.sh"
start_x
for signal in TERM INT; do
    start_velant "$1"
    kill -s "$signal" "$app"
    for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app" 2>/dev/null && fail "SIG$signal did not end the program"
    wait "$app"
    status=$?
    app=
    expected=$((128 + $(kill -l "$signal")))
    [ "$status" -eq "$expected" ] || fail "SIG$signal: exit status $status, expected $expected"
done
[ -z "$(ls -A "$work" | grep -v velant.log)" ] || fail "files left in the working directory: $(ls "$work")"
echo "PASS: SIGTERM and SIGINT end the program with 143 and 130"
