#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own (build-test) and runs every test there through CTest. The few tests that cannot run under
# AddressSanitizer (label `unsanitized`, listed in cmake/test_labels.cmake) are skipped there; their
# test programs are then built in the plain build (./build) and those tests run there, so that
# every test runs. QF_JOBS bounds the build and test jobs (default: one per processor).
#
#   ./scripts/test.sh                  every test
#   ./scripts/test.sh -LE slow         the quick suite (arguments go to both ctest passes)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs="${QF_JOBS:-$(nproc)}"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_SANITIZE=ON
cmake --build build-test -j"$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQF_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs" --target unsanitized_tests >/dev/null
echo "test: both builds done after ${SECONDS}s"

failed=0
(cd build-test && ctest --output-on-failure -j"$jobs" "$@") || failed=1
echo "Tests that cannot run under AddressSanitizer, in the plain build:"
(cd build && ctest --output-on-failure -j"$jobs" -L unsanitized "$@") || failed=1
echo "test: done after ${SECONDS}s"
exit "$failed"
