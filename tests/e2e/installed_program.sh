#!/usr/bin/env bash
# Installs the build under a fresh prefix, checks the installed layout (application folder, samples,
# launchers, menu entry and icon) and runs the end-to-end test with the installed program, which must
# find its samples among the shared data.
#
# usage: installed_program.sh BUILD_DIR WORK_DIR   (run under with_xvfb.sh)
set -euo pipefail
build=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

fail() { echo "install: $*" >&2; exit 1; }
app="$prefix/lib/tarnwick"
for f in tarnwick mtn; do [ -x "$app/$f" ] || fail "$app/$f is missing"; done
samples="$prefix/share/tarnwick/Samples"
[ "$(ls "$samples" | wc -l)" -ge 3 ] || fail "the samples were not installed"
[ ! -e "$app/Samples" ] || fail "the samples were installed among the binaries"
[ "$(readlink -f "$prefix/bin/tarnwick")" = "$(readlink -f "$app/tarnwick")" ] || fail "the launcher does not lead to the program"
[ "$(readlink -f "$prefix/bin/tarnwick-mtn")" = "$(readlink -f "$app/mtn")" ] || fail "tarnwick-mtn does not lead to mtn"
desktop="$prefix/share/applications/tarnwick.desktop"
grep -qx 'Exec=tarnwick' "$desktop" || fail "the menu entry does not start the program"
grep -qx 'Icon=tarnwick' "$desktop" || fail "the menu entry names no icon"
[ -s "$prefix/share/icons/hicolor/256x256/apps/tarnwick.png" ] || fail "the icon is missing"
"$app/mtn" --version >/dev/null || fail "the installed mtn does not run"

# The end-to-end test takes one folder with the program, mtn and Samples; the installed program is
# started through its launcher, as the menu does, and finds its own folder and samples from there.
mkdir -p "$work/launchers"
ln -s "$prefix/bin/tarnwick" "$work/launchers/tarnwick"
ln -s "$prefix/bin/tarnwick-mtn" "$work/launchers/mtn"
ln -s "$samples" "$work/launchers/Samples"
"$here/generate_samples.sh" "$work/launchers" "$work/run"
