#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (unit, widget, thumbnailer and the
# end-to-end test under its own X server). Extra arguments go to ctest, e.g. -R test_paths.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
