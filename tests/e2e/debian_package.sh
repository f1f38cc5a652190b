#!/usr/bin/env bash
# The Debian package from the finished build (cpack, which installs the build as it is without
# rebuilding): its name and fields, lintian, the menu entry and AppStream validators, the manual pages,
# then the package unpacked into a root of its own: its layout and its hardened binaries, the thumbnailer
# must run and the program must show its window.
#
# usage: debian_package.sh BUILD_DIR WORK_DIR VERSION [hardened|plain]   (run under with_xvfb.sh)
# "plain": a build made without the hardening flags (a sanitizer build, or with TARNWICK_HARDENING off),
# whose binaries are not checked for them.
set -euo pipefail
build=$1
work=$2
version=$3
hardening=${4:-hardened}
rm -rf "$work"
source "$(dirname "$0")/session.sh"
fail() { echo "package: $*" >&2; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/tarnwick_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarnwick ] && [ "$(field Version)" = "$version" ] || fail "wrong name or version"
[ "$(field Section)" = video ] || fail "section: $(field Section)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"
# The libraries the binaries link, as dpkg-shlibdeps found them, and what they open by themselves.
for dep in libqt6widgets6 libqt6gui6 libavformat libavcodec libswscale libc6 libavfilter; do
    field Depends | grep -q "$dep" || fail "Depends lacks $dep: $(field Depends)"
done

# lintian's errors fail the test; its other findings are shown.
lintian --fail-on error --display-level '>=info' "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian found errors"; }
sed 's/^/lintian: /' "$work/lintian.log"

root="$work/root"
dpkg-deb -x "$deb" "$root"
app="$root/usr/lib/tarnwick"
doc="$root/usr/share/doc/tarnwick"
for f in "$app/tarnwick" "$app/mtn" "$root/usr/share/icons/hicolor/scalable/apps/tarnwick.svg" \
    "$root/usr/share/man/man1/tarnwick.1.gz" "$root/usr/share/man/man1/tarnwick-mtn.1.gz" \
    "$doc/copyright" "$doc/changelog.gz" "$doc/README.md.gz"; do
    [ -s "$f" ] || fail "${f#"$root"} is missing"
done
# Only the binaries are under /usr/lib; the samples are data shared by every architecture.
for f in "$app"/*; do
    file -b "$f" | grep -q '^ELF' || fail "${f#"$root"} is not a binary, yet lies among them"
done
[ "$(ls "$root/usr/share/tarnwick/Samples" | wc -l)" -ge 3 ] || fail "the samples are missing"
gzip -dc "$doc/README.md.gz" | head -n 1 | grep -q '^# Tarnwick' || fail "the README is not the project's"
# The icon in every size of the theme, each as large as its folder says.
for size in 16 22 24 32 48 64 128 256 512; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tarnwick.png"
    file "$png" | grep -q "PNG image data, $size x $size," || fail "no ${size}x$size icon: $(file "$png")"
done

# The binaries read untrusted files: PIE, stack protector, fortified libc calls, RELRO bound at start.
# Debian 12's dpkg-buildflags asks for no control flow protection, so that is not required. The window's
# own code, built alike, makes no libc call whose bounds are left to check at run time: its
# fortification leaves no trace to find.
for f in "$app"/*; do
    [ "$hardening" = hardened ] || break
    unfortified=()
    [ "$(basename "$f")" = tarnwick ] && unfortified=(--nofortify)
    hardening-check --nocfprotection "${unfortified[@]}" "$f" >"$work/hardening.log" 2>&1 ||
        { cat "$work/hardening.log"; fail "${f#"$root"} is not hardened"; }
done
[ "$(readlink -f "$root/usr/bin/tarnwick")" = "$(readlink -f "$app/tarnwick")" ] || fail "no launcher tarnwick"
[ "$(readlink -f "$root/usr/bin/tarnwick-mtn")" = "$(readlink -f "$app/mtn")" ] || fail "no launcher tarnwick-mtn"
[ ! -e "$root/usr/bin/mtn" ] && [ ! -e "$root/usr/share/man/man1/mtn.1.gz" ] || fail "mtn would clash on the PATH"

desktop-file-validate "$root/usr/share/applications/tarnwick.desktop" || fail "the menu entry is not valid"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" || fail "the AppStream data is not valid"
grep -q '<launchable type="desktop-id">tarnwick.desktop</launchable>' "$metainfo" || fail "no launchable"
[ "$(grep -c '<image>.*/\(window\.png\|sheet\.jpg\)</image>' "$metainfo")" = 2 ] || fail "screenshots missing"

# The manual pages read without groff warnings; the thumbnailer's carries every option of its --help.
for page in tarnwick tarnwick-mtn; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" \
        >"$work/$page.txt" 2>"$work/$page.warnings" || fail "man could not show $page"
    [ ! -s "$work/$page.warnings" ] || { cat "$work/$page.warnings"; fail "$page's manual page has warnings"; }
done
options=$("$app/mtn" --help | grep -oE '^ +(-[a-zA-Z]|--[a-z-]+)' | tr -d ' ')
[ "$(wc -w <<<"$options")" -ge 10 ] || fail "mtn --help lists only: $options"
for option in $options; do
    grep -qw -- "$option" "$work/tarnwick-mtn.txt" || fail "the manual page of tarnwick-mtn lacks $option"
done

# Smoke check of the unpacked tree: the thumbnailer on the PATH and the program's window.
"$root/usr/bin/tarnwick-mtn" --version | grep -q "^tarnwick-mtn $version " || fail "the packaged tarnwick-mtn does not run"
"$root/usr/bin/tarnwick" >"$work/program.log" 2>&1 &
pid=$!
wait_window "Tarnwick Software" 60 >/dev/null || { cat "$work/program.log"; fail "the packaged program showed no window"; }
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "package: $(basename "$deb") checked, Depends: $(field Depends)"
