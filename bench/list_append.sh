#!/usr/bin/env bash
# Times appending 100,000 paths to the window's list against Qt's stock list widget, five runs each way.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCH=ON -DTARNWICK_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target bench_list_append >/dev/null
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$(mktemp -d)" XDG_RUNTIME_DIR="$(mktemp -d)"
for _ in 1 2 3 4 5; do ./build-bench/bench/bench_list_append; done
/usr/bin/time -f "peak memory with 100000 listed (both lists): %M KB" ./build-bench/bench/bench_list_append >/dev/null
