#!/usr/bin/env bash
# How fast mtn makes a 5x5 sheet, side by side in one hyperfine run with the fastest plain-ffmpeg recipe
# for the same sheet: one ffmpeg process decoding keyframes only (-skip_frame nokey), picking the first
# keyframe at or after the middle of each of the 25 equal shares of the video (select), scaling each to a
# cell of a 1024-pixel sheet (scale) and tiling them 5x5 (tile). The recipe also runs with -discard nokey,
# which keeps the demuxer from even reading the other packets, as a second peer.
#
#   bench/mtn_speed.sh            MTN=path/to/mtn RUNS=10 (defaults: build-bench/app/mtn, built here; 10 runs)
#
# Inputs: the 1080p MP4 and the 4K HEVC MKV, and containers without an index: the 1080p video remuxed
# into an MPEG transport stream and into an AVI cut off before its header and index were written, and a
# DVD-style MPEG-2 program stream (all made by mtn_inputs.sh). The cut-off AVI states no usable duration,
# so its recipe is given the real one, which a user would not know.
#
# Prints the fastest of the wall times (hyperfine), the ratios peer / mtn, peak memory (/usr/bin/time -v)
# and the bytes mtn reads (the sum of read and pread64 under strace -f), also as a share of the file.
# The fastest run is the one least disturbed by other load on a shared machine.
# Goals: the recipe takes at least 4x mtn's time on the 1080p MP4, 3x on the 4K file, the transport
# stream and the program stream; mtn stays under 200 MB on the 4K file, reads at most 10% of the
# transport stream, and takes at most 3x its MP4 time on the cut-off AVI.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${RUNS:-10}"
. "$root/bench/mtn_common.sh"

recipe() { # file duration discard(yes|no)
  local step half discard=""
  step=$(awk -v d="$2" 'BEGIN { printf "%.6f", d / 25 }')
  half=$(awk -v d="$2" 'BEGIN { printf "%.6f", d / 50 }')
  [ "$3" = yes ] && discard="-discard nokey"
  echo "ffmpeg -nostdin -v error -y $discard -skip_frame nokey -i '$1' -an -sn" \
       "-vf \"select='gte(t,$half+$step*selected_n)',scale=200:-2,tile=5x5:padding=4\"" \
       "-fps_mode passthrough -frames:v 1 '$work/recipe.jpg'"
}

ratio() { awk -v p="$1" -v m="$2" 'BEGIN { printf "%.1fx", p / m }'; }

read_mb() { # command... : bytes read by read/pread64, in MB
  strace -f -qq -e trace=read,pread64 -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  grep -oE '= [0-9]+$' "$work/strace.txt" | awk '{ s += $2 } END { printf "%.1f", s / 1e6 }'
}

true_duration=""

printf '%-26s %8s %8s %6s %10s %6s %7s %7s %16s\n' input mtn recipe ratio +discard ratio "mtn MB" "rcp MB" "mtn read"
for input in h264_1080p_10min.mp4 hevc10_4k_2min.mkv h264_1080p_10min.ts mpeg2_576p_5min.mpg \
  h264_1080p_10min_cut.avi; do
  file="$cache/$input"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")
  case "$input" in
    h264_1080p_10min.mp4) true_duration="$duration" ;;
    *_cut.avi) duration="$true_duration" ;;
  esac
  mtn_cmd="'$mtn' -c 5 -r 5 -O '$work' '$file'"
  hyperfine --style none --warmup 2 --runs "$runs" --export-csv "$work/times.csv" \
    -n mtn "$mtn_cmd" -n recipe "$(recipe "$file" "$duration" no)" \
    -n discard "$(recipe "$file" "$duration" yes)" >/dev/null
  t_mtn=$(best_s "$work/times.csv" mtn)
  t_recipe=$(best_s "$work/times.csv" recipe)
  t_discard=$(best_s "$work/times.csv" discard)
  m_mtn=$(peak_mb "$mtn" -c 5 -r 5 -O "$work" "$file")
  m_rcp=$(peak_mb bash -c "$(recipe "$file" "$duration" no)")
  r_mtn=$(read_mb "$mtn" -c 5 -r 5 -O "$work" "$file")
  share=$(awk -v r="$r_mtn" -v s="$(stat -c %s "$file")" 'BEGIN { printf "%.1f%%", 100 * r * 1e6 / s }')
  printf '%-26s %7ss %7ss %6s %9ss %6s %7s %7s %9s MB %5s\n' "$input" "$t_mtn" "$t_recipe" \
    "$(ratio "$t_recipe" "$t_mtn")" "$t_discard" "$(ratio "$t_discard" "$t_mtn")" "$m_mtn" "$m_rcp" "$r_mtn" "$share"
done
echo "fastest of $runs runs each; +discard: the recipe with -discard nokey; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goals: recipe / mtn >= 4x (1080p MP4), >= 3x (4K, .ts, .mpg); mtn under 200 MB on the 4K file;"
echo "       mtn reads <= 10% of the .ts; the cut-off .avi within 3x of mtn's MP4 time"

# HDR: the 4K video tagged HLG, against the recipe with tone mapping (bench/mtn_hdr.sh).
MTN="$mtn" RUNS="$runs" "$root/bench/mtn_hdr.sh"
