#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it from its application folder.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Only what the window needs, so that it shows without waiting for the tests and their videos.
cmake --build build -j"$(nproc)" --target tarnwick mtn tarnwick_sample_videos
exec ./build/app/tarnwick "$@"
