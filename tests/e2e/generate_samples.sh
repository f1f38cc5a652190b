#!/usr/bin/env bash
# End-to-end: the built program from a copy of its application folder, in a real X server, driven with
# real input events as a user would: load the samples (answering the question), set rows and columns,
# uncheck "Stamp file details on image", type the output folder, press Start Generating, wait for
# "Done." and check the delivered sheets against mtn's own.
#
# usage: generate_samples.sh APP_DIR WORK_DIR   (run under with_xvfb.sh)
set -euo pipefail
app_src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/out" "$work/own"
source "$(dirname "$0")/session.sh"
cp -a "$app_src" "$work/app"
app="$work/app"

fail() { echo "e2e: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
shot() { import -window root "$work/$1.png" 2>/dev/null || true; }

# Waits up to $2 seconds for window $1 to go away.
wait_gone() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        xdotool getwindowname "$1" >/dev/null 2>&1 || return 0
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.2
    done
    return 1
}

# Waits up to $2 seconds until window $1 has the keyboard's focus, giving it the focus meanwhile: keys
# typed before that would go to whichever window had it.
wait_focus() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt $deadline ]; do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
        xdotool windowfocus "$1" 2>/dev/null || true
        sleep 0.2
    done
    return 1
}

# Waits up to 30 seconds until the settings file holds $1=$2: the program saves an option the moment
# it changes, so the line shows that the click or the typing has been taken.
settings="$XDG_CONFIG_HOME/Marwendt/Tarnwick Software.ini"
wait_setting() {
    local deadline=$((SECONDS + 30))
    while [ $SECONDS -lt $deadline ]; do
        grep -qxF "$1=$2" "$settings" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "the window did not take $1=$2; the settings hold: $(grep -F "$1=" "$settings" 2>/dev/null)"
}

# A click at a point of the main window's client area (pixels from its top-left corner).
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# Replaces the text of the box under (x, y) with $3, saved as setting $4.
type_into() {
    click "$1" "$2"
    wait_focus "$main" 30 || fail "the main window lost the focus"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 "$3"
    wait_setting "$4" "$3"
}
# A key for the box with the focus in window $1.
key_to() { wait_focus "$1" 30 || fail "window $1 did not take the focus"; xdotool key --clearmodifiers "$2"; }

"$app/tarnwick" >"$work/program.log" 2>&1 &
pid=$!
main=$(wait_window "Tarnwick Software" 60) || fail "the main window did not show"
# The task bar's picture: the icon's width and height lead its pixels.
xprop -id "$main" -f _NET_WM_ICON 32c _NET_WM_ICON | grep -Eq '= [1-9][0-9]*, [1-9]' ||
    fail "the main window has no icon"
wait_focus "$main" 30 || fail "the main window did not take the focus"

# Load Sample/Example Files, then No to opening the samples folder.
click 400 264
question=$(wait_window "Tarnwick" 60) || fail "no question after loading the samples"
shot question
key_to "$question" Escape
wait_gone "$question" 30 || fail "the question did not close"

type_into 159 311 "3" Row    # Number of Rows
type_into 359 311 "3" Column # Number of Columns
click 32 367                 # Stamp file details on image: off
wait_setting Check4 0
type_into 236 546 "$work/out/" Path
shot window_ready
import -window "$main" "$work/window.png" 2>/dev/null || true

# Start Generating; the shot follows at once, as the samples take well under a second.
xdotool mousemove --window "$main" 268 588 click 1
shot window_running
done_box=$(wait_window "Tarnwick" 240) || fail "the run did not finish"
shot done
key_to "$done_box" Return
wait_gone "$done_box" 30 || fail "the final message did not close"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true

# Every sample got its sheet in the output folder, none is left beside the samples, and each is the
# thumbnailer's own sheet without its 50-pixel details band.
count=0
for video in "$app"/Samples/*; do
    [ -f "$video" ] || continue
    case "$video" in *_thumbs.jpg) fail "a sheet was left beside the samples: $video" ;; esac
    name=$(basename "$video")
    stem=${name%.*}
    sheet="$work/out/${stem}_thumbs.jpg"
    [ -f "$sheet" ] || fail "no sheet for $name"
    "$app/mtn" "$video" -c 3 -r 3 -P -o _thumbs.jpg -O "$work/own" >/dev/null 2>&1 || fail "mtn failed on $name"
    own_h=$(identify -format '%h' "$work/own/${stem}_thumbs.jpg")
    out_h=$(identify -format '%h' "$sheet")
    own_w=$(identify -format '%w' "$work/own/${stem}_thumbs.jpg")
    out_w=$(identify -format '%w' "$sheet")
    [ "$out_h" -eq $((own_h - 50)) ] || fail "$name: sheet is $out_h high, mtn's own is $own_h"
    [ "$out_w" -eq "$own_w" ] || fail "$name: sheet is $out_w wide, mtn's own is $own_w"
    count=$((count + 1))
done
[ "$count" -ge 3 ] || fail "only $count samples were checked"
cp "$(ls "$work"/out/*_thumbs.jpg | head -n 1)" "$work/sheet.jpg"
echo "e2e: $count sheets delivered and checked; screenshots in $work"
