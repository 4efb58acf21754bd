#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) into
# build-fuzz/ and runs each on its seed corpus in tests/fuzz/corpus/ for FUZZ_SECONDS seconds
# (20 unless set). New inputs go to build-fuzz/corpus/, never into the repository.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
dir=$top/build-fuzz
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DVELANT_FUZZ=ON >/dev/null
targets=(fuzz_meshfile fuzz_settings fuzz_lastdata fuzz_bmptoavi fuzz_project)
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
    mkdir -p "$dir/corpus/$target"
    echo "== $target, $seconds s"
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
        "$dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 \
        "$dir/corpus/$target" "$top/tests/fuzz/corpus/$target" 2>&1 | tail -n 12)
done
