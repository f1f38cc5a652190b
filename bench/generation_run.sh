#!/usr/bin/env bash
# Start Generating over a hundred one-second videos (bench/short_videos.sh) against mtn run on the same
# videos by xargs, as many at once as the machine has cores, with the same arguments, side by side. The
# run is the real generation run with the real mtn, driven by bench_generation_run without the window:
# one process per video, several at once, each sheet copied into the output folder. The options are the
# window's first-start defaults, so the run calls mtn VIDEO -c 5 -r 5 -P -o _thumbs.jpg.
#
#   bench/generation_run.sh         ROUNDS=10 (default): measurements of each, after one warm-up;
#                                   COUNT=100 videos of SECONDS_EACH=1 s
#
# Prints the medians of the wall and CPU times (user + system, children included), peak memory, the
# ratio run / xargs (the median of the rounds' ratios, which the machine's other work sways least) and
# what the run adds per video. Goal: the run at most 10% longer; the exit status says whether it was met.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${ROUNDS:-10}"
. "$root/bench/build_bench.sh"
build_bench bench_generation_run
build="$bench_build"
app="$build/app"
bench="$build/bench/bench_generation_run"
cache="$("$root/bench/short_videos.sh")"
. "$root/bench/side_by_side.sh"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/videos" "$work/out"
cp "$cache"/clip_*.mp4 "$work/videos/"
count=$(ls "$work"/videos/*.mp4 | wc -l)

# The peer: the same calls from xargs, as many at once as there are cores, sheets left beside the videos.
cores=$(nproc)
cat >"$work/xargs.sh" <<SCRIPT
printf '%s\\0' "\$@" | xargs -0 -n 1 -P $cores sh -c '"$app/mtn" "\$0" -c 5 -r 5 -P -o _thumbs.jpg'
SCRIPT

# The run must call mtn exactly as the peer does, and deliver every sheet.
first=$(ls "$work"/videos/*.mp4 | head -n 1)
line=$("$bench" "$app" "$work/out" "$work"/videos/*.mp4 2>/dev/null | sed -n 's/^command //p')
[ "$line" = "\"$app/mtn\" \"$first\" -c 5 -r 5 -P -o \"_thumbs.jpg\"" ] ||
  { echo "bench: the run called: $line" >&2; exit 1; }
[ "$(ls "$work"/out/*_thumbs.jpg | wc -l)" -eq "$count" ] || { echo "bench: sheets missing" >&2; exit 1; }

clean="rm -f '$work'/videos/*_thumbs.jpg '$work'/out/*_thumbs.jpg"
side_by_side "$rounds" "$clean" "$work/times.txt" \
  peer "bash '$work/xargs.sh' '$work'/videos/*.mp4" \
  run "'$bench' '$app' '$work/out' '$work'/videos/*.mp4"

# Peak memory: the run program itself (it reports its own) and one mtn.
eval "$clean"
mem_run=$("$bench" "$app" "$work/out" "$work"/videos/*.mp4 2>/dev/null | awk '/^peak_rss_kb/ { printf "%.0f", $2 / 1024 }')
mem_mtn=$(/usr/bin/time -v "$app/mtn" "$first" -c 5 -r 5 -P -o _thumbs.jpg 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }')

echo "input: $count videos, 640x360 H.264 + AAC, ${SECONDS_EACH:-1} s each ($(du -sh "$work/videos" | cut -f1)); 5x5 sheets; $cores cores"
row() { # label name peak-MB what
  printf '%-26s wall %6.3f s   cpu %6.3f s   peak %4s MB (%s)\n' "$1" "$(round_median "$work/times.txt" "$2" 3)" \
    "$(round_median "$work/times.txt" "$2" 4)" "$3" "$4"
}
row "mtn by xargs -P$cores" peer "$mem_mtn" "one mtn"
row "Start Generating (run)" run "$mem_run" "the run program"
ratio=$(round_ratio "$work/times.txt" run peer)
cpu_ratio=$(awk -v a="$(round_median "$work/times.txt" run 4)" -v b="$(round_median "$work/times.txt" peer 4)" 'BEGIN { printf "%.3f", a / b }')
spread=$(round_ratios "$work/times.txt" run peer | sort -g | sed -n '1p;$p' | xargs printf '%.3f to %.3f')
per_video=$(awk -v a="$(round_median "$work/times.txt" run 3)" -v b="$(round_median "$work/times.txt" peer 3)" -v n="$count" 'BEGIN { printf "%.1f", (a - b) / n * 1000 }')
printf 'ratio run / xargs         wall %.3f   cpu %s   (medians of %d rounds; goal: wall <= 1.10)\n' "$ratio" "$cpu_ratio" "$rounds"
echo "                          the rounds' wall ratios ranged from $spread; the run adds $per_video ms a video"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.10) }'
