#!/usr/bin/env bash
# Times appending 100,000 paths to the window's list against Qt's stock list widget, five runs each way.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/build_bench.sh
build_bench bench_list_append
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$(mktemp -d)" XDG_RUNTIME_DIR="$(mktemp -d)"
for _ in 1 2 3 4 5; do ./build-bench/bench/bench_list_append; done
/usr/bin/time -f "peak memory with 100000 listed (both lists): %M KB" ./build-bench/bench/bench_list_append >/dev/null
