#!/usr/bin/env bash
# Installs what is missing, builds, and starts Velant in data/, where its help document lives
# and where it keeps "settings.cfg" and "lastData.dat".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
# Only what it starts: the tests and benchmarks are built by the test command.
VELANT_TARGETS="velant velant-render" "$top/scripts/build.sh"
cd "$top/data"
exec "$top/build/src/velant" "$@"
