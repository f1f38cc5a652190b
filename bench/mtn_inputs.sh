#!/usr/bin/env bash
# Makes the bench inputs of mtn once, into a cache folder (not the repository), and prints that folder.
#   a 10-minute 1080p H.264 + AAC MP4 (keyframe every 10 s, x264's default)
#   a 2-minute 4K 10-bit HEVC + Opus MKV (keyframe every 2 s)
#   the 1080p video remuxed (no re-encoding) into an MPEG transport stream, as a TV or camcorder records
#   the 1080p video remuxed into an AVI written as a stream: no header sizes and no index, like a
#   recording that was cut off
#   a 5-minute 720x576 MPEG-2 program stream, as on a DVD
#   a 10-minute 1080p H.264 transport stream with a keyframe every 2 s, as broadcast
#   a still test card with a large clock burnt in, 10 minutes of 1080p at constant quality (the clean
#   picture beside the moving pattern of the first), as MP4 and remuxed to a transport stream, keyframe
#   every 10 s
#   a 3-minute 720p transport stream with a keyframe every 10 s
# All but the test card carry ffmpeg's moving test pattern, so every frame differs. MTN_INPUTS="name ..." makes only those
# (the MP4 too when the transport stream or the AVI is asked for).
set -euo pipefail
cache="${MTN_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnwick-bench}"
mkdir -p "$cache"

wanted() { # wanted NAME: asked for by MTN_INPUTS, or all when it is unset
  [ -z "${MTN_INPUTS:-}" ] && return 0
  case " $MTN_INPUTS " in *" $1 "*) return 0 ;; esac
  [ "$1" = h264_1080p_10min.mp4 ] && case " $MTN_INPUTS " in *" h264_1080p_10min."*) return 0 ;; esac
  return 1
}

make() { # make NAME ffmpeg-arguments...: writes NAME atomically unless it is there already
  local name="$1"; shift
  [ -s "$cache/$name" ] && return 0
  wanted "$name" || return 0
  echo "bench: making $name (once; this takes a few minutes)" >&2
  ffmpeg -nostdin -v error -y "$@" "$cache/.part-$name"
  mv "$cache/.part-$name" "$cache/$name"
}

make h264_1080p_10min.mp4 \
  -f lavfi -i "testsrc2=s=1920x1080:r=25:d=600" -f lavfi -i "sine=f=440:r=48000:d=600" \
  -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -b:a 128k -ac 2 -movflags +faststart -f mp4

make hevc10_4k_2min.mkv \
  -f lavfi -i "testsrc2=s=3840x2160:r=24:d=120" -f lavfi -i "sine=f=440:r=48000:d=120" \
  -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params "keyint=48:min-keyint=48:log-level=error" \
  -c:a libopus -b:a 96k -ac 2 -f matroska

make h264_1080p_10min.ts -i "$cache/h264_1080p_10min.mp4" -c copy -f mpegts

# Written to a pipe, the AVI muxer cannot go back to fill in the header or append the index.
if [ ! -s "$cache/h264_1080p_10min_cut.avi" ] && wanted h264_1080p_10min_cut.avi; then
  echo "bench: making h264_1080p_10min_cut.avi" >&2
  ffmpeg -nostdin -v error -i "$cache/h264_1080p_10min.mp4" -c copy -bsf:v h264_mp4toannexb -f avi - \
    >"$cache/.part-cut.avi"
  mv "$cache/.part-cut.avi" "$cache/h264_1080p_10min_cut.avi"
fi

make mpeg2_576p_5min.mpg \
  -f lavfi -i "testsrc2=s=720x576:r=25:d=300" -f lavfi -i "sine=f=440:r=48000:d=300" \
  -target pal-dvd -f dvd

make h264_1080p_10min_gop2.ts \
  -f lavfi -i "testsrc2=s=1920x1080:r=25:d=600" -f lavfi -i "sine=f=440:r=48000:d=600" \
  -c:v libx264 -preset veryfast -crf 23 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p \
  -c:a aac -b:a 128k -ac 2 -f mpegts

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
make h264_1080p_10min_clock.mp4 \
  -f lavfi -i "smptehdbars=s=1920x1080:r=25:d=600,drawtext=fontfile=$font:fontsize=240:fontcolor=white:box=1:boxcolor=black:x=(w-tw)/2:y=(h-th)/2:text='%{pts\\:hms}'" \
  -c:v libx264 -preset veryfast -crf 23 -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p \
  -movflags +faststart -f mp4
make h264_1080p_10min_clock.ts -i "$cache/h264_1080p_10min_clock.mp4" -c copy -f mpegts

make h264_720p_3min.ts \
  -f lavfi -i "testsrc2=s=1280x720:r=25:d=180" -f lavfi -i "sine=f=440:r=48000:d=180" \
  -c:v libx264 -preset veryfast -crf 23 -g 250 -keyint_min 250 -sc_threshold 0 -pix_fmt yuv420p \
  -c:a aac -b:a 128k -ac 2 -f mpegts

echo "$cache"
