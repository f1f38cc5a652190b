#!/usr/bin/env bash
# End-to-end: the built program under a window manager in a real X server opens with its frame centred
# on the screen, carries its icon and has a fixed size, so the manager offers no maximise. A start that
# reports an error first (a broken HAND-M.CUR) shows the report in the middle of the screen and then
# opens the window centred as usual.
#
# usage: window_placement.sh APP_DIR WORK_DIR   (run under with_xvfb.sh)
set -euo pipefail
app=$1
work=$2
rm -rf "$work"
source "$(dirname "$0")/session.sh"

command -v openbox >/dev/null || { echo "window placement: no window manager (openbox) installed"; exit 77; }

pids=()
fail() { echo "window placement: $*" >&2; kill "${pids[@]}" 2>/dev/null; exit 1; }
openbox --config-file /dev/null >"$work/wm.log" 2>&1 &
pids+=($!)
deadline=$((SECONDS + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || [ $SECONDS -ge $deadline ]; do
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"
read -r screen_w screen_h < <(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')

# Waits until window $1, framed by the manager, has its frame's centre (or with $2 = client, its own
# area's) in the middle of the screen; fails naming $3 when it never gets there. It settles once the
# manager has framed the window and the program has centred it again.
wait_centred() {
    local id=$1 part=$2 what=$3 offset="" l r t b x y w h dx dy deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ]; do
        extents=$(xprop -id "$id" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ,)
        if [ -n "$extents" ]; then
            read -r l r t b <<<"$extents"
            [ "$part" = client ] && l=0 r=0 t=0 b=0
            read -r x y w h < <(xwininfo -id "$id" |
                awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print x, y, w, h}')
            dx=$(( 2 * (x - l) + (w + l + r) - screen_w ))
            dy=$(( 2 * (y - t) + (h + t + b) - screen_h ))
            offset="$what: frame ${extents// /,} at $((x - l)),$((y - t)); twice its centre is off by ${dx},${dy}"
            [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] && { echo "window placement: $offset"; return 0; }
        fi
        sleep 0.2
    done
    [ -n "$offset" ] || fail "the window manager gave the $what no frame"
    fail "the $what is not centred: $offset"
}

# A normal start.
"$app/tarnwick" >"$work/program.log" 2>&1 &
pids+=($!)
main=$(wait_window "Tarnwick Software" 60) || fail "the main window did not show"
wait_centred "$main" frame "main window"
xprop -id "$main" -f _NET_WM_ICON 32c _NET_WM_ICON | grep -Eq '= [1-9][0-9]*, [1-9]' ||
    fail "the main window has no icon"
actions=$(xprop -id "$main" _NET_WM_ALLOWED_ACTIONS)
grep -q '_NET_WM_ACTION_CLOSE' <<<"$actions" || fail "no allowed actions read: $actions"
if grep -q 'MAXIMIZE' <<<"$actions"; then fail "the window manager offers to maximise the window: $actions"; fi
# Nor do the user's gestures maximise it: a double click on the title bar, a click on the title bar's
# middle button (openbox's default theme still draws it).
read -r x y < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
xdotool mousemove $((x + 268)) $((y - 10)) click --repeat 2 --delay 80 1
xdotool mousemove $((x + 536 - 26)) $((y - 10)) click 1
# The manager handles what reaches it in order: once it has answered a request made after the clicks
# (one more desktop), it has also done whatever the clicks asked of it.
desktops=$(xprop -root _NET_NUMBER_OF_DESKTOPS | sed -n 's/.*= //p')
xdotool set_num_desktops $((desktops + 1))
deadline=$((SECONDS + 60))
until [ "$(xprop -root _NET_NUMBER_OF_DESKTOPS | sed -n 's/.*= //p')" = $((desktops + 1)) ]; do
    [ $SECONDS -lt $deadline ] || fail "the window manager did not answer"
    sleep 0.1
done
xprop -id "$main" _NET_WM_STATE | grep -q MAXIMIZED && fail "the window was maximised"
size=$(xwininfo -id "$main" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w "x" h}')
[ "$size" = 536x644 ] || fail "the window changed its size to $size"
kill "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
unset 'pids[1]'

# A start whose hand cursor file is broken: the error report comes before the window shows.
cp -a "$app" "$work/app"
echo "not a cursor" >"$work/app/HAND-M.CUR"
"$work/app/tarnwick" >"$work/program-error.log" 2>&1 &
pids+=($!)
report=$(wait_window "Application Error" 60) || fail "the start-up error was not reported"
wait_centred "$report" client "start-up error report"
xdotool windowfocus --sync "$report" 2>/dev/null || true
xdotool key --clearmodifiers Return
main=$(wait_window "Tarnwick Software" 60) || fail "the main window did not show after the report"
wait_centred "$main" frame "main window after the report"
kill "${pids[@]}" 2>/dev/null || true
wait 2>/dev/null || true
