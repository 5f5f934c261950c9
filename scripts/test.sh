#!/usr/bin/env bash
# Builds everything and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
jobs="${QF_JOBS:-$(nproc)}"
cmake --build build -j"$jobs"
cd build && ctest --output-on-failure -j"$jobs"
