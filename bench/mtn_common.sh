# Sourced by the mtn bench scripts after root and runs are set: the mtn to measure (MTN, or a Release
# build in build-bench/), the cached inputs, a scratch folder removed at exit, and the measuring helpers.

. "$root/bench/build_bench.sh"
[ -n "${MTN:-}" ] || build_bench mtn
mtn="${MTN:-$bench_build/app/mtn}"
[ -x "$mtn" ] || { echo "bench: no mtn at $mtn" >&2; exit 1; }
cache="$("$root/bench/mtn_inputs.sh")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

peak_mb() { # command... : peak resident memory in MB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }'
}

best_s() { # csv name: the fastest run, the one least disturbed by other load on the machine
  awk -F, -v n="$2" '$1 == n { printf "%.3f", $7 }' "$1"
}
