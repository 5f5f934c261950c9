#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own (build-test) and runs every test through CTest. The plain build (build) stays as it is.
# QF_JOBS bounds the build and test jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs="${QF_JOBS:-$(nproc)}"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_SANITIZE=ON
cmake --build build-test -j"$jobs"
cd build-test && ctest --output-on-failure -j"$jobs"
