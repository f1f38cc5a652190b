#!/usr/bin/env bash
# The folder scan against find, side by side, on a generated tree of 100,000 files in 10,000 folders
# (100 folders of 99 subfolders each, 10 files in every folder), with a warm file-system cache.
#
# Prints the time the "Add All" gesture takes from the button to the filled list (inside the program, so
# Qt's start-up is left out), the same as whole processes through hyperfine, both against find listing
# the tree, and the longest time the window's event loop was blocked during the scan. The goal: the scan
# at most three times find's time.
#
# Usage: bench/scan_tree.sh [build folder]   (default: build; configured with the tests)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
runs=${RUNS:-10}

cmake --build "$build" --target scan_bench -j2 >/dev/null
bench="$build/bench/scan_bench"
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

json=$(mktemp)
hyperfine --warmup 2 --runs "$runs" --style none --export-json "$json" \
  -n find "find '$tree'" -n scan "'$bench' '$tree'" >/dev/null

scan_ms=()
block_ms=()
for _ in $(seq "$runs"); do
  out=$("$bench" "$tree")
  [ "$(sed -n 's/^files //p' <<<"$out")" = "$files" ] || { echo "scan listed the wrong number of files" >&2; exit 1; }
  scan_ms+=("$(sed -n 's/^scan_ms //p' <<<"$out")")
  block_ms+=("$(sed -n 's/^longest_block_ms //p' <<<"$out")")
done

python3 - "$json" "${scan_ms[*]}" "${block_ms[*]}" <<'PY'
import json, statistics, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
find_ms = results["find"]["mean"] * 1000
process_ms = results["scan"]["mean"] * 1000
scan = [float(x) for x in sys.argv[2].split()]
block = [float(x) for x in sys.argv[3].split()]
scan_ms = statistics.median(scan)
print(f"find (whole process)            {find_ms:8.1f} ms")
print(f"scan into the list (gesture)    {scan_ms:8.1f} ms   ratio {scan_ms / find_ms:4.2f}  (goal <= 3)")
print(f"scan program (whole process)    {process_ms:8.1f} ms   ratio {process_ms / find_ms:4.2f}")
print(f"longest event-loop block        {statistics.median(block):8.1f} ms median, {max(block):.1f} ms worst")
sys.exit(0 if scan_ms <= 3 * find_ms else 1)
PY
