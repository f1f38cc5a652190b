#!/usr/bin/env bash
# The recipe for several machines in docs/mtn.md, run as it stands there with ~/machines naming only
# this one (":"), in a home folder of the test's own: a library with namesakes three folders deep gets a
# tree of sheets, the summary counts what was made, a second run makes nothing, and a changed video is
# made again.
#
# usage: library_parallel.sh DOCUMENT MTN WORK_DIR   (the document that holds the recipe: docs/mtn.md)
set -euo pipefail
readme=$1
mtn=$2
work=$3
rm -rf "$work"
mkdir -p "$work/home/Videos/a/b/c" "$work/home/Videos/d" "$work/bin"
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
ln -s "$mtn" "$work/bin/tarnwick-mtn"
export PATH="$work/bin:$PATH"
echo : >"$HOME/machines"

fail() { echo "library in parallel: $*" >&2; exit 1; }

# The recipe: the first code block after the heading "#### Several machines".
recipe=$(awk '/^#### Several machines/ { on = 1 } on && /^```/ { n++; next } on && n == 1' "$readme")
[ -n "$recipe" ] || fail "no recipe in $readme"

make() { ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "$1=size=160x120:rate=10:duration=2" "${@:3}" "$2"; }
v="$HOME/Videos"
make testsrc "$v/clip.mp4" -pix_fmt yuv420p
make testsrc2 "$v/a/clip.mp4" -pix_fmt yuv420p
make smptebars "$v/a/b/clip.mkv" -c:v mpeg4
make rgbtestsrc "$v/a/b/c/two words.avi" -c:v mpeg4
make testsrc2 "$v/d/clip.mp4" -pix_fmt yuv420p
echo "not a video" >"$v/d/notes.mp4"

# As typed at a prompt: the failed video makes parallel's status telling, and the summary follows anyway.
run() { (cd "$HOME" && bash -c "$recipe"); }
summary() { run | sed 's/^ *//' | sort | tr '\n' ';'; }

got=$(summary)
[ "$got" = "1 failed;5 made;" ] || fail "first run: $got"
sheets=$(cd "$HOME/sheets" && find . -type f | sort | tr '\n' ';')
[ "$sheets" = "./a/b/c/two words_thumbs.jpg;./a/b/clip_thumbs.jpg;./a/clip_thumbs.jpg;./clip_thumbs.jpg;./d/clip_thumbs.jpg;" ] ||
    fail "the tree of sheets: $sheets"
awk -F'\t' 'NR > 1 && $7 == 1' "$HOME/sheets.log" | grep -q tarnwick-mtn || fail "the job log names no failed mtn"

got=$(summary)
[ "$got" = "1 failed;5 skipped;" ] || fail "second run: $got"

touch "$v/a/clip.mp4"
got=$(summary)
[ "$got" = "1 failed;1 made;4 skipped;" ] || fail "after a change: $got"
echo "library in parallel: made, skipped and made again as docs/mtn.md says"
