#!/usr/bin/env bash
# Installs everything the build, the program and the tests need, from Debian's packages.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build; rsvg-convert makes the icon's sizes from its SVG
  cmake g++ make pkg-config clang-format librsvg2-bin
  # the program
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # the thumbnailer
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libavfilter-dev
  # fonts the window and the sheets draw with
  fonts-liberation fonts-dejavu-core fontconfig
  # CJK and emoji in the file names that sheets show
  fonts-droid-fallback fonts-noto-color-emoji
  # sample videos, fixtures, the end-to-end test and benchmarks
  ffmpeg xvfb xauth x11-utils xdotool imagemagick hyperfine time strace libx11-dev
  # a window manager, for the test of where the window opens
  openbox
  # GNU parallel, for the recipe of a library's sheets on several machines (docs/mtn.md)
  parallel
  # the Debian package: dependencies read from the binaries and their hardening flags, the manual pages,
  # and the checks of the package, its binaries' hardening (devscripts' hardening-check), its menu entry
  # and its AppStream data
  dpkg-dev file help2man man-db lintian devscripts desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
