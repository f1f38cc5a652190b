#!/usr/bin/env bash
# The folder scan against find, side by side, on a generated tree of 100,000 files in 10,000 folders
# (100 folders of 99 subfolders each, 10 files in every folder), with a warm file-system cache.
#
# Prints the time the "Add All" gesture takes from the button to the filled list (inside the program, so
# Qt's start-up is left out), the same as whole processes through hyperfine, both against find listing
# the tree, and the longest time the window's event loop was blocked during the scan. The goal: the scan
# at most three times find's time.
#
# Usage: bench/scan_tree.sh   (RUNS, default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-10}

. bench/build_bench.sh
build_bench bench_scan_tree
bench="$bench_build/bench/bench_scan_tree"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/scan_runtime.XXXXXX)

tree=$(mktemp -d /tmp/scan_tree.XXXXXX)
trap 'rm -rf "$tree" "$XDG_RUNTIME_DIR"' EXIT
for d in $(seq -w 0 99); do
  top="$tree/Folder $d"
  mkdir -p "$top"/Sub{00..98}
  touch "$top"/Clip{0..9}.avi "$top"/Sub{00..98}/{clip,Clip}{0..4}.MP4
done
folders=$(find "$tree" -mindepth 1 -type d | wc -l)
files=$(find "$tree" -type f | wc -l)
echo "tree: $files files in $folders folders"

csv="$tree.csv"
hyperfine --warmup 2 --runs "$runs" --style none --export-csv "$csv" \
  -n find "find '$tree'" -n scan "'$bench' '$tree'" >/dev/null
mean_ms() { awk -F, -v name="$1" '$1 == name { printf "%.1f", $2 * 1000 }' "$csv"; }
find_ms=$(mean_ms find)
process_ms=$(mean_ms scan)
rm -f "$csv"

scan_ms=()
block_ms=()
for _ in $(seq "$runs"); do
  out=$("$bench" "$tree")
  [ "$(sed -n 's/^files //p' <<<"$out")" = "$files" ] || { echo "scan listed the wrong number of files" >&2; exit 1; }
  scan_ms+=("$(sed -n 's/^scan_ms //p' <<<"$out")")
  block_ms+=("$(sed -n 's/^longest_block_ms //p' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
worst() { printf '%s\n' "$@" | sort -n | tail -1; }
scan=$(median "${scan_ms[@]}")

awk -v find="$find_ms" -v scan="$scan" -v process="$process_ms" -v block="$(median "${block_ms[@]}")" \
    -v worst="$(worst "${block_ms[@]}")" 'BEGIN {
  printf "find (whole process)            %8.1f ms\n", find
  printf "scan into the list (gesture)    %8.1f ms   ratio %4.2f  (goal <= 3)\n", scan, scan / find
  printf "scan program (whole process)    %8.1f ms   ratio %4.2f\n", process, process / find
  printf "longest event-loop block        %8.1f ms median, %.1f ms worst\n", block, worst
  exit !(scan <= 3 * find)
}'
