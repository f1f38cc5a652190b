#!/usr/bin/env bash
# A library's sheets made with the README's recipe (find -print0 | xargs -0 -n 64 -P cores mtn
# --skip-existing -O DIR), then the same command again over the unchanged library: the second pass finds
# every sheet up to date and makes none. The library is COUNT videos (default 1000) in folders of 50,
# copies of the hundred one-second videos of bench/short_videos.sh, so that every sheet is made.
#
#   bench/library_pass.sh      COUNT=1000, BATCH=64 (xargs -n), ROUNDS=5 (second passes timed)
#
# Prints the first pass, the median second pass and their ratio. Goal: the second pass at most 2 % of the
# first; the exit status says whether it was met. Also prints one sheet's time alone, started cold.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
count="${COUNT:-1000}"
batch="${BATCH:-64}"
rounds="${ROUNDS:-5}"
. "$root/bench/build_bench.sh"
build_bench mtn
mtn="$bench_build/app/mtn"
cache="$(COUNT=100 "$root/bench/short_videos.sh")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for i in $(seq 0 $((count - 1))); do
  folder="$work/library/$(printf 'f%03d' $((i / 50)))"
  mkdir -p "$folder"
  cp "$cache/clip_$(printf '%03d' $((i % 100 + 1))).mp4" "$folder/video_$i.mp4"
done
mkdir "$work/sheets"
cores=$(nproc)
pass() {
  find "$work/library" -type f -name '*.mp4' -print0 |
    xargs -0 -n "$batch" -P "$cores" "$mtn" --skip-existing -O "$work/sheets"
}
seconds() { local t0 t1; t0=$(date +%s.%N); "$@"; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }

echo "machine: $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $count videos, xargs -n $batch"
first=$(seconds pass)
made=$(find "$work/sheets" -type f | wc -l)
[ "$made" -eq "$count" ] || { echo "the first pass made $made sheets of $count" >&2; exit 1; }
state() { find "$work/sheets" -type f -printf '%p %i %T@\n' | sort | md5sum; }
before=$(state)
second=()
for _ in $(seq "$rounds"); do
  second+=("$(seconds pass)")
done
median=$(printf '%s\n' "${second[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
[ "$(state)" = "$before" ] || { echo "the second pass changed sheets" >&2; exit 1; }
ratio=$(echo "$median / $first" | bc -l)
printf 'first pass %.2f s (%.1f ms a video), second pass %.3f s (median of %d), second/first %.4f (goal at most 0.02)\n' \
  "$first" "$(echo "$first * 1000 / $count" | bc -l)" "$median" "$rounds" "$ratio"

# One sheet alone: a process of its own, as xargs -n 1 would start it.
one="$work/library/f000/video_0.mp4"
rm -f "$work/sheets/video_0_thumbs.jpg"
/usr/bin/time -f '%e %M' -o "$work/time" "$mtn" -O "$work/sheets" "$one"
read -r wall peak <"$work/time"
printf 'one sheet of a 1-s 640x360 video (%d bytes): %.3f s, %d MB peak, the process started cold\n' \
  "$(stat -c %s "$one")" "$wall" "$((peak / 1024))"
[ "$(echo "$ratio <= 0.02" | bc -l)" -eq 1 ]
