#!/usr/bin/env bash
# How fast mtn makes a 5x5 sheet, side by side in one hyperfine run with the fastest plain-ffmpeg recipe
# for the same sheet: one ffmpeg process decoding keyframes only (-skip_frame nokey), picking the first
# keyframe at or after the middle of each of the 25 equal shares of the video (select), scaling each to a
# cell of a 1024-pixel sheet (scale) and tiling them 5x5 (tile). The recipe also runs with -discard nokey,
# which keeps the demuxer from even reading the other packets, as a second peer.
#
#   bench/mtn_speed.sh            MTN=path/to/mtn RUNS=10 (defaults: build-bench/app/mtn, built here; 10 runs)
#   DENSE_ONLY=1 bench/mtn_speed.sh   only the dense grids below; DENSE_RUNS=3 runs each (default)
#
# Inputs: the 1080p MP4 and the 4K HEVC MKV, and containers without an index: the 1080p video remuxed
# into an MPEG transport stream and into an AVI cut off before its header and index were written, and a
# DVD-style MPEG-2 program stream, and a transport stream encoded with a keyframe every 2 s as
# broadcasters do (all made by mtn_inputs.sh). The cut-off AVI states no usable duration,
# so its recipe is given the real one, which a user would not know.
#
# Prints the fastest of the wall times (hyperfine), the ratios peer / mtn, peak memory (/usr/bin/time -v)
# and the bytes mtn reads (the sum of read and pread64 under strace -f), also as a share of the file.
# The fastest run is the one least disturbed by other load on a shared machine.
# Goals: the recipe takes at least 4x mtn's time on the 1080p MP4, 3x on the 4K file, the transport
# stream and the program stream; mtn stays under 200 MB on the 4K file, takes at most 3x its MP4 time on
# the cut-off AVI, and reads at most 10% of the transport stream with a keyframe every 2 s. With a
# keyframe every 10 s each cell must read on from its aim to the next keyframe (the keyframe floor,
# computed from the file's packets: about half a gap a cell, more where the encoder spaced them
# unevenly): there the goal is at most 1.3x that floor.
#
# Then dense grids, whose shares are shorter than the 10 s between keyframes: mtn -c 10 -r 10 and
# -c 20 -r 20 on the 1080p MP4 and transport stream, side by side in one hyperfine run with one full
# decode of the same file by ffmpeg (ffmpeg -i X -map 0:v -f null -), with the bytes each reads.
# Goals: 10x10 at most 0.25x of the full decode's time, 20x20 at most 0.75x; any grid at most 1.05x
# of the file's bytes; the transport stream within 1.25x of the MP4's time for the same grid.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${RUNS:-10}"
[ -n "${DENSE_ONLY:-}" ] &&
  export MTN_INPUTS="h264_1080p_10min.mp4 h264_1080p_10min.ts h264_1080p_10min_clock.mp4 h264_1080p_10min_clock.ts"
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
ratio2() { awk -v p="$1" -v m="$2" 'BEGIN { printf "%.2fx", p / m }'; }

read_mb() { # command... : bytes read by read/pread64, in MB
  strace -f -qq -e trace=read,pread64 -o "$work/strace.txt" "$@" >/dev/null 2>&1 || true
  grep -oE '= [0-9]+$' "$work/strace.txt" | awk '{ s += $2 } END { printf "%.1f", s / 1e6 }'
}

keyframe_floor_mb() { # file cells: the bytes from each cell's aim on to the end of the first keyframe at
  # or after it, the least a search that cannot land on keyframes must read, from the file's own packets
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,pos,flags -of csv=p=0 "$1" | awk -F, -v cells="$2" '
    NF >= 3 && $1 != "N/A" && $2 != "N/A" { t[n] = $1; p[n] = $2; k[n] = index($3, "K") > 0
                                 if (n == 0 || $1 < lo) lo = $1; if (n == 0 || $1 > hi) hi = $1; n++ }
    END {
      for (c = 0; c < cells; c++) {
        aim = lo + (c + 0.5) * (hi - lo) / cells
        for (i = 0; i < n && t[i] < aim; i++) ;
        from = p[i]
        for (; i < n && !(k[i] && t[i] >= aim); i++) ;
        if (i + 1 < n) s += p[i + 1] - from
      }
      printf "%.1f", s / 1e6
    }'
}

dense() { # the dense-grid table
  local dense_runs="${DENSE_RUNS:-3}" input file size t_full t_10 t_20 mp4_10="" mp4_20=""
  printf '\n%-22s %9s %9s %9s %7s %7s %14s %14s %14s\n' input "full dec" 10x10 20x20 "10/full" "20/full" "read 10x10" "read 20x20" "read full"
  for input in h264_1080p_10min.mp4 h264_1080p_10min.ts h264_1080p_10min_clock.mp4 h264_1080p_10min_clock.ts; do
    file="$cache/$input"
    size=$(stat -c %s "$file")
    hyperfine --style none --runs "$dense_runs" --export-csv "$work/dense.csv" \
      -n full "ffmpeg -nostdin -v error -i '$file' -map 0:v -f null -" \
      -n g10 "'$mtn' -c 10 -r 10 -O '$work' '$file'" -n g20 "'$mtn' -c 20 -r 20 -O '$work' '$file'" >/dev/null
    t_full=$(best_s "$work/dense.csv" full)
    t_10=$(best_s "$work/dense.csv" g10)
    t_20=$(best_s "$work/dense.csv" g20)
    share() { awk -v r="$1" -v s="$size" 'BEGIN { printf "%.0f MB %.2fx", r, r * 1e6 / s }'; }
    printf '%-22s %8ss %8ss %8ss %7s %7s %14s %14s %14s\n' "$input" "$t_full" "$t_10" "$t_20" \
      "$(ratio2 "$t_10" "$t_full")" "$(ratio2 "$t_20" "$t_full")" \
      "$(share "$(read_mb "$mtn" -c 10 -r 10 -O "$work" "$file")")" \
      "$(share "$(read_mb "$mtn" -c 20 -r 20 -O "$work" "$file")")" \
      "$(share "$(read_mb ffmpeg -nostdin -v error -i "$file" -map 0:v -f null -)")"
    case "$input" in
      *.mp4) mp4_10="$t_10" mp4_20="$t_20" ;;
      *.ts) echo "transport stream / MP4: 10x10 $(ratio2 "$t_10" "$mp4_10"), 20x20 $(ratio2 "$t_20" "$mp4_20")" ;;
    esac
  done
  echo "fastest of $dense_runs runs each; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "goals: 10x10 <= 0.25x and 20x20 <= 0.75x of the full decode; reads <= 1.05x the file; .ts within 1.25x of the .mp4,"
  echo "       for the moving pattern and for the still test card with its clock"
}

if [ -n "${DENSE_ONLY:-}" ]; then
  dense
  exit 0
fi

true_duration=""
floors=""

printf '%-26s %8s %8s %6s %10s %6s %7s %7s %16s\n' input mtn recipe ratio +discard ratio "mtn MB" "rcp MB" "mtn read"
for input in h264_1080p_10min.mp4 hevc10_4k_2min.mkv h264_1080p_10min.ts h264_1080p_10min_gop2.ts \
  h264_720p_3min.ts mpeg2_576p_5min.mpg h264_1080p_10min_cut.avi; do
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
  case "$input" in
    *.ts)
      floor=$(keyframe_floor_mb "$file" 25)
      floors="$floors$input: keyframe floor $floor MB, mtn reads $(ratio2 "$r_mtn" "$floor") of it"$'\n' ;;
  esac
done
printf '%s' "$floors"

echo "fastest of $runs runs each; +discard: the recipe with -discard nokey; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goals: recipe / mtn >= 4x (1080p MP4), >= 3x (4K, .ts, .mpg); mtn under 200 MB on the 4K file;"
echo "       mtn reads <= 1.3x the keyframe floor of the .ts with 10 s keyframes (1080p and 720p), <= 10% of the _gop2.ts;"
echo "       the cut-off .avi within 3x of mtn's MP4 time"

dense

# HDR: the 4K video tagged HLG, against the recipe with tone mapping (bench/mtn_hdr.sh).
MTN="$mtn" RUNS="$runs" "$root/bench/mtn_hdr.sh"
