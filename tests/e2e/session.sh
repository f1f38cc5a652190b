# Sourced by the end-to-end scripts once $work is set: the program runs with a home, settings and
# runtime folder of the test's own, on the X server that with_xvfb.sh started.
mkdir -p "$work/home/Desktop" "$work/runtime" "$work/bin"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
# One start in a hundred opens the maker's site: a stand-in browser takes it, so no test opens a real one
# and a machine without a browser does not turn that start into an error report.
printf '#!/bin/sh\necho "$@" >> "%s/opened-urls"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
unset QT_QPA_PLATFORM

# Waits up to $2 seconds for a shown window whose name matches $1 exactly; prints its id.
wait_window() {
    local deadline=$((SECONDS + $2)) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        sleep 0.2
    done
    return 1
}
