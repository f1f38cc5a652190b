#!/usr/bin/env bash
# The whole program's figures, in an X server of its own (Xvfb, so nothing shows on the user's screen),
# with a fresh home and config folder:
#   1. start to window shown: the real tarnwick from its application folder, watched from outside by
#      bench_window_shown (the window mapped, then its first paint on the screen), on a first start (no
#      settings yet: the samples are recorded) and on a later one, against a bare Qt window (the peer);
#   2. memory: the idle window (the real tarnwick with an empty list; the window with 1,000 and 100,000
#      listed paths), resident after a second of idling and at its peak (/usr/bin/time -v), against Qt's
#      stock list widget holding the same paths;
#   3. a full run over the shipped samples through the window (Load Sample/Example Files, Start
#      Generating, its options at their first-start defaults, and once more with "Stamp file details on
#      image" unchecked), against mtn alone on the same files with the same arguments.
#
#   bench/program_figures.sh          STARTS=20 ROUNDS=5 (defaults)
#
# The starts run with a stand-in "xdg-open" first on the PATH: the one start in a hundred that visits the
# maker's site then opens nothing (and shows no error box in front of the window).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
starts="${STARTS:-20}"
rounds="${ROUNDS:-5}"
. "$root/bench/build_bench.sh"
build_bench tarnwick mtn tarnwick_sample_videos bench_window_shown bench_window_memory bench_generation_run
build="$bench_build"
. "$root/bench/side_by_side.sh"
app="$build/app"
shown="$build/bench/bench_window_shown"
memory="$build/bench/bench_window_memory"
generate="$build/bench/bench_generation_run"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The server picks a free display itself and names it once it is ready (xvfb-run -a may pick one that a
# server started at the same moment by someone else takes).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb"; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
mkdir -p "$work/home" "$work/run" "$work/bin" "$work/out"
chmod 700 "$work/run"
printf '#!/bin/sh\necho "$@" >>"%s/site-visits"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" PATH="$work/bin:$PATH"
unset QT_QPA_PLATFORM XDG_CACHE_HOME
field() { awk -v key="$1" '$1 == key { print $2 }'; }
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); Xvfb 1280x1024x24"

# 1. Start to window shown, the three kinds interleaved; two warm-ups each leave the settings of a later
#    start in place.
for _ in 1 2; do
  "$shown" "Tarnwick Software" "$app/tarnwick" >/dev/null
  "$shown" "Qt peer" "$memory" --stock 0 >/dev/null
done
for i in $(seq "$starts"); do
  XDG_CONFIG_HOME="$work/first-$i" "$shown" "Tarnwick Software" "$app/tarnwick" | sed 's/^/first /' >>"$work/starts"
  "$shown" "Tarnwick Software" "$app/tarnwick" | sed 's/^/later /' >>"$work/starts"
  "$shown" "Qt peer" "$memory" --stock 0 | sed 's/^/peer /' >>"$work/starts"
done
start_ms() { awk -v kind="$1" -v key="$2" '$1 == kind && $2 == key { print $3 }' "$work/starts" | median_of; }
peer_painted=$(start_ms peer painted_ms)
echo
echo "1. start to window shown (median of $starts starts each; from the start of the process)"
for kind in first later peer; do
  case $kind in
    first) label="tarnwick, first start" ;;
    later) label="tarnwick, later start" ;;
    peer) label="bare Qt window (peer)" ;;
  esac
  painted=$(start_ms "$kind" painted_ms)
  printf '   %-24s mapped %6.1f ms   painted %6.1f ms   ratio to the peer %.2f\n' "$label" \
    "$(start_ms "$kind" mapped_ms)" "$painted" "$(awk -v a="$painted" -v b="$peer_painted" 'BEGIN { print a / b }')"
done
visits=0
[ -f "$work/site-visits" ] && visits=$(wc -l <"$work/site-visits")
echo "   site visits among the starts (opened nothing): $visits"

# 2. Memory: the real program idle with its empty list, then the window and the peer with paths listed,
#    three runs each (the median).
idle=$("$shown" --idle-ms 1000 "Tarnwick Software" "$app/tarnwick")
echo
echo "2. memory of the idle window: resident after 1 s idle (/proc) / peak (/usr/bin/time -v, the kernel's"
echo "   high-water mark, which may read a little under /proc); median of 3 runs"
printf '   %-36s %7s MB / %7s MB   (both from /proc)\n' "tarnwick, empty list" \
  "$(mb "$(field idle_rss_kb <<<"$idle")")" "$(mb "$(field peak_rss_kb <<<"$idle")")"
measure() { # kind count: prints "idle_kb peak_kb", medians of three runs
  local flag=() run
  [ "$1" = stock ] && flag=(--stock)
  for run in 1 2 3; do
    /usr/bin/time -v "$memory" "${flag[@]}" "$2" 2>"$work/time.txt" | field idle_rss_kb >>"$work/idle.$1.$2"
    awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt" >>"$work/peak.$1.$2"
  done
  echo "$(median_of <"$work/idle.$1.$2") $(median_of <"$work/peak.$1.$2")"
}
for kind in window stock; do
  read -r base_idle base_peak <<<"$(measure "$kind" 0)"
  for count in 0 1000 100000; do
    if [ "$count" -eq 0 ]; then idle_kb=$base_idle peak_kb=$base_peak; else read -r idle_kb peak_kb <<<"$(measure "$kind" "$count")"; fi
    label="window list"
    [ "$kind" = window ] || label="Qt list widget (peer)"
    growth=""
    [ "$count" -gt 0 ] && growth=$(awk -v a="$idle_kb" -v b="$base_idle" -v n="$count" \
      'BEGIN { printf "   %+.0f bytes a path over the empty one", (a - b) * 1024 / n }')
    printf '   %-36s %7s MB / %7s MB%s\n' "$label, $count paths" "$(mb "$idle_kb")" "$(mb "$peak_kb")" "$growth"
    echo "$kind $count $idle_kb" >>"$work/memory"
  done
done
awk '{ kb[$1, $2] = $3 } END {
  printf "   ratio window / peer at 100000 paths: resident %.2f, growth over the empty window %.2f\n",
    kb["window", 100000] / kb["stock", 100000],
    (kb["window", 100000] - kb["window", 0]) / (kb["stock", 100000] - kb["stock", 0]) }' "$work/memory"

# 3. A full run over the samples: the window from its own application folder (a copy, so that the build's
#    samples stay untouched; its own settings, so that it records that copy's samples) against mtn alone
#    on copies of the same files.
export XDG_CONFIG_HOME="$work/config-samples"
cp -a "$app" "$work/app"
mkdir "$work/peer"
cp "$app"/Samples/* "$work/peer/"
write_one_by_one "$work/one_by_one.sh" "$app/mtn"
clean="rm -f '$work'/peer/*_thumbs.jpg '$work'/app/Samples/*_thumbs.jpg '$work'/out/*_thumbs.jpg"
side_by_side "$rounds" "$clean" "$work/samples" \
  mtn "bash '$work/one_by_one.sh' '$work'/peer/*" \
  window "'$generate' --window --samples '$work/app' '$work/out' >>'$work/window.out'" \
  window-cut "'$generate' --window --cut-details --samples '$work/app' '$work/out' >>'$work/window-cut.out'"
echo
echo "3. full run over the samples, 5x5 sheets; median of $rounds rounds"
for video in "$app"/Samples/*; do
  printf '   %-18s %s\n' "$(basename "$video")" "$(ffprobe -v error -select_streams v:0 -show_entries \
    stream=codec_name,width,height:format=duration -of default=nw=1 "$video" | tr '\n' ' ')"
done
mtn_s=$(round_median "$work/samples" mtn 3)
printf '   %-44s %6.3f s   cpu %6.3f s\n' "mtn alone, one after another" "$mtn_s" "$(round_median "$work/samples" mtn 4)"
for kind in window window-cut; do
  label="the window, details kept (defaults)"
  [ "$kind" = window ] || label="the window, details cut"
  run_s=$(field run_ms <"$work/$kind.out" | tail -n "$rounds" | median_of | awk '{ print $1 / 1000 }')
  peak=$(field peak_rss_kb <"$work/$kind.out" | sort -n | tail -n 1)
  printf '   %-44s %6.3f s   cpu %6.3f s   whole process, ratio %.3f\n' "$label" \
    "$(round_median "$work/samples" "$kind" 3)" "$(round_median "$work/samples" "$kind" 4)" \
    "$(round_ratio "$work/samples" "$kind" mtn)"
  printf '   %-44s %6.3f s   peak %s MB   press to "Done.", ratio %.3f\n' "" "$run_s" "$(mb "$peak")" \
    "$(awk -v a="$run_s" -v b="$mtn_s" 'BEGIN { print a / b }')"
done
