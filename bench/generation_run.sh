#!/usr/bin/env bash
# Start Generating over twenty short videos (bench/short_videos.sh) against mtn run on the same videos one
# after another from a shell script with the same arguments, side by side with hyperfine. The run is the
# real generation run with the real mtn, driven by bench_generation_run without the window: one process
# per video, the sheet copied into the output folder and removed from beside the video. The options are
# the window's first-start defaults, so the run calls mtn VIDEO -c 5 -r 5 -P -o _thumbs.jpg.
#
#   bench/generation_run.sh         ROUNDS=10 (default): measurements of each, after one warm-up
#
# Prints the medians of the wall and CPU times (user + system, children included), peak memory, and the
# ratio run / script: the median of the rounds' ratios, which the machine's other work sways least. Goal:
# the run at most 5% longer; the exit status says whether it was met.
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

# The peer: the same calls from a script, sheets left beside the videos.
write_one_by_one "$work/one_by_one.sh" "$app/mtn"

# The run must call mtn exactly as the peer does, and deliver every sheet.
first=$(ls "$work"/videos/*.mp4 | head -n 1)
line=$("$bench" "$app" "$work/out" "$work"/videos/*.mp4 2>/dev/null | sed -n 's/^command //p')
[ "$line" = "\"$app/mtn\" \"$first\" -c 5 -r 5 -P -o \"_thumbs.jpg\"" ] ||
  { echo "bench: the run called: $line" >&2; exit 1; }
[ "$(ls "$work"/out/*_thumbs.jpg | wc -l)" -eq "$count" ] || { echo "bench: sheets missing" >&2; exit 1; }

clean="rm -f '$work'/videos/*_thumbs.jpg '$work'/out/*_thumbs.jpg"
side_by_side "$rounds" "$clean" "$work/times.txt" \
  peer "bash '$work/one_by_one.sh' '$work'/videos/*.mp4" \
  run "'$bench' '$app' '$work/out' '$work'/videos/*.mp4"

# Peak memory: the run program itself (it reports its own) and one mtn.
eval "$clean"
mem_run=$("$bench" "$app" "$work/out" "$work"/videos/*.mp4 2>/dev/null | awk '/^peak_rss_kb/ { printf "%.0f", $2 / 1024 }')
mem_mtn=$(/usr/bin/time -v "$app/mtn" "$first" -c 5 -r 5 -P -o _thumbs.jpg 2>&1 >/dev/null |
  awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }')

echo "input: $count videos, 640x360 H.264 + AAC, 16 to 35 s each ($(du -sh "$work/videos" | cut -f1)); 5x5 sheets; $(nproc) cores"
row() { # label name peak-MB what
  printf '%-26s wall %6.3f s   cpu %6.3f s   peak %4s MB (%s)\n' "$1" "$(round_median "$work/times.txt" "$2" 3)" \
    "$(round_median "$work/times.txt" "$2" 4)" "$3" "$4"
}
row "mtn one by one (script)" peer "$mem_mtn" "one mtn"
row "Start Generating (run)" run "$mem_run" "the run program"
ratio=$(round_ratio "$work/times.txt" run peer)
cpu_ratio=$(awk -v a="$(round_median "$work/times.txt" run 4)" -v b="$(round_median "$work/times.txt" peer 4)" 'BEGIN { printf "%.3f", a / b }')
spread=$(round_ratios "$work/times.txt" run peer | sort -g | sed -n '1p;$p' | xargs printf '%.3f to %.3f')
printf 'ratio run / script        wall %.3f   cpu %s   (medians of %d rounds; goal: wall <= 1.05)\n' "$ratio" "$cpu_ratio" "$rounds"
echo "                          the rounds' wall ratios ranged from $spread"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.05) }'
