#!/usr/bin/env bash
# Runs a command in an X server of its own: Xvfb picks a free display itself and names it once it is
# ready (-displayfd), so servers started at the same moment by other tests never race for one. The
# server is ended when the command ends, however it ends.
#
# usage: with_xvfb.sh COMMAND [ARGUMENTS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: with_xvfb.sh COMMAND [ARGUMENTS...]" >&2; exit 2; }

dir=$(mktemp -d)
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
# The server writes its display number once it accepts clients; a server that dies first closes the
# pipe without a word. A load that stalls it for a minute is waited out.
display=""
read -r -t 60 display <"$dir/display" || true
if [ -z "$display" ]; then
    echo "with_xvfb.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$display"
# The server asks for no key; a client then sends none, and reads no one's ~/.Xauthority for one.
export XAUTHORITY="$dir/none"

"$@"
