#!/usr/bin/env bash
# Builds the fuzz target with clang, ASan and UBSan, seeds it with the fixture videos cut short and with
# bits flipped, and fuzzes for SECONDS (default 600). Inputs that crash are copied into crashes/ beside
# this script, where the regression test test_mtn_fuzz_regressions replays every one of them.
#   tests/thumbnailer/fuzz/run_fuzz.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-600}"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARNWICK_SANITIZE=ON -DTARNWICK_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target mtn_fuzz tarnwick_fixtures

seeds="$build/fuzz-seeds"
corpus="$build/fuzz-corpus"
findings="$build/fuzz-findings"
mkdir -p "$seeds" "$corpus" "$findings"
# Seeds: each fixture cut to 24 KiB (or whole when smaller), and a copy with a bit flipped every 997 bytes.
for f in "$build"/fixtures/*; do
  [ -f "$f" ] || continue
  name="$(basename "$f" | tr -c 'A-Za-z0-9._\n-' '_')"
  head -c 24576 "$f" > "$seeds/cut-$name"
  perl -0777 -pe 'for (my $i = 64; $i < length; $i += 997) { substr($_, $i, 1) = chr(ord(substr($_, $i, 1)) ^ 0x10) }' \
    "$seeds/cut-$name" > "$seeds/flip-$name"
done

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
# fontconfig keeps what it caches per font query for the life of the process.
export LSAN_OPTIONS="suppressions=$here/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
"$build/tests/bin/mtn_fuzz" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -max_len=65536 -artifact_prefix="$findings/" -print_final_stats=1 || status=$?
for crash in "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* "$findings"/oom-*; do
  [ -f "$crash" ] || continue
  cp "$crash" "$here/crashes/"
  echo "fuzz: kept $(basename "$crash") in tests/thumbnailer/fuzz/crashes/"
done
exit "$status"
