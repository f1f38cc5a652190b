#!/usr/bin/env bash
# What HDR costs mtn: a 2-minute 4K 10-bit HEVC video tagged HLG (BT.2020), side by side in one hyperfine
# run with the plain-ffmpeg keyframe recipe for the same 5x5 sheet with the tone mapping a user would add
# (zscale to linear light and BT.709 primaries, tonemap as mtn does it, zscale back to BT.709), and with
# mtn on the same video untagged (SDR), which is the same size and codec.
#
#   bench/mtn_hdr.sh            MTN=path/to/mtn RUNS=5 (defaults: build-bench/app/mtn, built here; 5 runs)
#
# The HLG input is the SDR bench input with its colour tags rewritten in the bitstream (no re-encoding):
# decoding and mapping cost the same as for a graded HLG video. Goals: mtn at most 0.33x of the recipe's
# time; the HLG sheet at most 1.5x the SDR sheet's time; peak memory under 250 MB.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${RUNS:-5}"
. "$root/bench/mtn_common.sh"

sdr="$cache/hevc10_4k_2min.mkv"
hlg="$cache/hevc10_4k_2min_hlg.mkv"
if [ ! -s "$hlg" ]; then
  ffmpeg -nostdin -v error -y -i "$sdr" -map 0:v -c copy \
    -bsf:v "hevc_metadata=colour_primaries=9:transfer_characteristics=18:matrix_coefficients=9" \
    -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc -f matroska "$cache/.part-hlg"
  mv "$cache/.part-hlg" "$hlg"
fi

duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$hlg")
step=$(awk -v d="$duration" 'BEGIN { printf "%.6f", d / 25 }')
half=$(awk -v d="$duration" 'BEGIN { printf "%.6f", d / 50 }')
# The same mapping as mtn's for a video that states no peak: 203 nits as SDR white, knee at 0.9, peak 1000 nits.
tonemap="zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.9:desat=2:peak=4.926"
tonemap="$tonemap,zscale=t=bt709:m=bt709:r=tv,format=yuv420p"
recipe="ffmpeg -nostdin -v error -y -skip_frame nokey -i '$hlg' -an -sn"
recipe="$recipe -vf \"select='gte(t,$half+$step*selected_n)',$tonemap,scale=200:-2,tile=5x5:padding=4\""
recipe="$recipe -fps_mode passthrough -frames:v 1 '$work/recipe.jpg'"

hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
  -n hlg "'$mtn' -c 5 -r 5 -O '$work' '$hlg'" -n sdr "'$mtn' -c 5 -r 5 -O '$work' '$sdr'" \
  -n recipe "$recipe" >/dev/null

t_hlg=$(best_s "$work/times.csv" hlg)
t_sdr=$(best_s "$work/times.csv" sdr)
t_recipe=$(best_s "$work/times.csv" recipe)
m_hlg=$(peak_mb "$mtn" -c 5 -r 5 -O "$work" "$hlg")
m_recipe=$(peak_mb bash -c "$recipe")
printf '%-30s %8s %8s %8s %10s %9s %9s\n' input "mtn" "mtn SDR" recipe "mtn/recipe" "HDR/SDR" "mtn MB"
printf '%-30s %7ss %7ss %7ss %10s %9s %9s\n' "$(basename "$hlg")" "$t_hlg" "$t_sdr" "$t_recipe" \
  "$(awk -v a="$t_hlg" -v b="$t_recipe" 'BEGIN { printf "%.2fx", a / b }')" \
  "$(awk -v a="$t_hlg" -v b="$t_sdr" 'BEGIN { printf "%.2fx", a / b }')" "$m_hlg"
echo "fastest of $runs runs each; recipe peak memory $m_recipe MB; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "goals: mtn/recipe <= 0.33x; HDR/SDR <= 1.5x; mtn under 250 MB"
