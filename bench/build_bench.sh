# Sourced by the bench scripts: one optimised build of the benchmark programs, kept in build-bench/
# beside the test build.

bench_build="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-bench"

# build_bench TARGET...: configures build-bench/ (Release, bench programs on, tests off) and builds TARGETs.
build_bench() {
  cmake -S "$(dirname "$bench_build")" -B "$bench_build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCH=ON \
    -DTARNWICK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$bench_build" -j2 --target "$@" >/dev/null
}
