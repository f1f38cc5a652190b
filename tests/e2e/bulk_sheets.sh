#!/usr/bin/env bash
# Sheets for a whole library with the recipe of docs/mtn.md (find -print0 | xargs -0 -P, here one mtn per
# video, all into one folder): two such runs at once over the same library, where videos of one name in
# different folders race for one name, give each video one sheet; a run stopped with Ctrl-C part-way
# leaves only complete sheets and nothing else in the folder.
#
# usage: bulk_sheets.sh MTN WORK_DIR
set -euo pipefail
mtn=$1
work=$2
rm -rf "$work"
lib="$work/library"
out="$work/sheets"
mkdir -p "$lib/a" "$lib/b" "$lib/c/d" "$out"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() { echo "bulk sheets: $*" >&2; exit 1; }

# Short clips of different sources; "clip" stands in three folders, a name has a blank and a newline.
make() { ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$1=size=160x120:rate=10:duration=3" "${@:3}" "$2"; }
make testsrc "$lib/a/clip.mp4" -pix_fmt yuv420p
make testsrc2 "$lib/b/clip.mp4" -pix_fmt yuv420p
make smptehdbars "$lib/c/d/clip.mkv" -c:v mpeg4
make rgbtestsrc "$lib/two words.avi" -c:v mpeg4
make smptebars "$lib/c/new
line.mp4" -pix_fmt yuv420p
for i in 1 2 3 4 5 6 7; do make testsrc2 "$lib/c/take $i.mkv" -c:v mpeg4; done
# The library's videos, and those the sheets in the folder were made of, NUL-separated: each sheet
# records its video's path, percent-encoded.
expected() { find "$lib" -type f -print0 | sort -z; }
recorded() {
    local f
    find "$out" -mindepth 1 -print0 | while IFS= read -r -d '' f; do
        printf '%b\0' "$(grep -a -m1 '^video=' "$f" | cut -c7- | sed 's/%/\\x/g')"
    done | sort -z
}
sheets() { find "$out" -mindepth 1 -printf '%f\0' | sort -z; }

# Every file in the folder is a complete sheet of the library: nothing else, nothing cut short.
check_folder() {
    local f
    while IFS= read -r -d '' f; do
        case "$f" in *_thumbs.jpg) ;; *) fail "$1: a stray file was left: $f" ;; esac
        [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' ')" = ffd9 ] || fail "$1: $f is cut short"
        identify -regard-warnings "$f" >/dev/null 2>&1 || fail "$1: $f is not a whole JPEG"
    done < <(find "$out" -mindepth 1 -print0)
}

# The recipe, twice at the same time.
bulk() { find "$lib" -type f -print0 | xargs -0 -n 1 -P 2 "$mtn" -c 3 -r 2 -O "$out"; }
bulk & first=$!
bulk & second=$!
wait "$first" || fail "the first run failed"
wait "$second" || fail "the second run failed"
check_folder "two runs at once"
cmp -s <(expected) <(recorded) || fail "two runs at once: the sheets are $(sheets | tr '\0' ' ')"

# A run stopped with Ctrl-C (SIGINT to its whole process group) once its first sheet is there. Under job
# control it has a process group of its own, and SIGINT is not ignored as in a plain background job.
rm -f "$out"/*
set -m
bulk & run=$!
set +m
for _ in $(seq 1200); do
    [ -n "$(ls -A "$out")" ] && break
    sleep 0.05
done
kill -INT -- "-$run" 2>/dev/null || true
wait "$run" 2>/dev/null || true
for _ in $(seq 1200); do kill -0 -- "-$run" 2>/dev/null || break; sleep 0.05; done # every mtn has ended
kill -0 -- "-$run" 2>/dev/null && fail "the stopped run did not end"
check_folder "a run stopped part-way"
echo "bulk sheets: $(sheets | tr -cd '\0' | wc -c) of $(expected | tr -cd '\0' | wc -c) sheets when stopped, no stray file"
