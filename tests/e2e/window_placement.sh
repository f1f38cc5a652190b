#!/usr/bin/env bash
# End-to-end: the built program under a window manager in a real X server opens with its frame centred
# on the screen and carries its icon.
#
# usage: window_placement.sh APP_DIR WORK_DIR   (run under xvfb-run)
set -euo pipefail
app=$1
work=$2
rm -rf "$work"
mkdir -p "$work/home/Desktop" "$work/runtime" "$work/bin"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
printf '#!/bin/sh\necho "$@" >> "%s/opened-urls"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
unset QT_QPA_PLATFORM

command -v openbox >/dev/null || { echo "window placement: no window manager (openbox) installed"; exit 77; }

pids=()
fail() { echo "window placement: $*" >&2; kill "${pids[@]}" 2>/dev/null; exit 1; }
openbox --config-file /dev/null >"$work/wm.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "the window manager did not start"

"$app/tarnwick" >"$work/program.log" 2>&1 &
pids+=($!)
main=""
for _ in $(seq 100); do
    main=$(xdotool search --onlyvisible --name '^Tarnwick Software$' 2>/dev/null | head -n 1) || true
    [ -n "$main" ] && break
    sleep 0.2
done
[ -n "$main" ] || fail "the main window did not show"

read -r screen_w screen_h < <(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')
# The frame's place and size from the window's own and the frame's extents (left, right, top, bottom);
# it settles once the manager has framed the window and the program has centred it again.
offset=""
for _ in $(seq 50); do
    extents=$(xprop -id "$main" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    if [ -n "$extents" ]; then
        read -r l r t b <<<"$extents"
        read -r x y w h < <(xwininfo -id "$main" |
            awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print x, y, w, h}')
        dx=$(( 2 * (x - l) + (w + l + r) - screen_w ))
        dy=$(( 2 * (y - t) + (h + t + b) - screen_h ))
        offset="frame ${l},${r},${t},${b} at $((x - l)),$((y - t)); twice its centre is off by ${dx},${dy}"
        [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] && break
    fi
    sleep 0.2
done
[ -n "$offset" ] || fail "the window manager gave the window no frame"
[ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "the window is not centred: $offset"
xprop -id "$main" -f _NET_WM_ICON 32c _NET_WM_ICON | grep -Eq '= [1-9][0-9]*, [1-9]' ||
    fail "the main window has no icon"
kill "${pids[@]}" 2>/dev/null || true
wait 2>/dev/null || true
echo "window placement: $offset"
