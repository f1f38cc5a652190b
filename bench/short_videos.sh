#!/usr/bin/env bash
# Makes the short videos of the run benchmark once, into a cache folder (not the repository), and prints
# that folder: clip_001.mp4 .. clip_COUNT.mp4, 640x360 H.264 + AAC at 25 fps with a keyframe every 2 s,
# SECONDS long (default 1), each ffmpeg's moving test pattern.
#
#   COUNT (default 100), SECONDS (default 1)
set -euo pipefail
count="${COUNT:-100}"
seconds="${SECONDS_EACH:-1}"
cache="${MTN_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick-bench}/short${count}x${seconds}s"
mkdir -p "$cache"
for i in $(seq -f '%03g' 1 "$count"); do
  name="clip_$i.mp4"
  [ -s "$cache/$name" ] && continue
  echo "bench: making $name (once)" >&2
  ffmpeg -nostdin -v error -y -threads 1 \
    -f lavfi -i "testsrc2=s=640x360:r=25:d=$seconds" -f lavfi -i "sine=f=$((200 + 2 * 10#$i)):r=48000:d=$seconds" \
    -c:v libx264 -preset veryfast -g 50 -pix_fmt yuv420p -c:a aac -b:a 96k -f mp4 "$cache/.part-$name"
  mv "$cache/.part-$name" "$cache/$name"
done
echo "$cache"
