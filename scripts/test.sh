#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build first, then the same
# tests built with the address and undefined-behaviour sanitizers, then each fuzz target for
# about 20 seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh" "$top/build"
(cd "$top/build" && ctest --output-on-failure)
"$top/scripts/build.sh" "$top/build-sanitize" -DVELANT_SANITIZE=ON
(cd "$top/build-sanitize" && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure)
"$top/scripts/fuzz.sh"
