#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its
# own (build-test) and runs every test there through CTest. The few tests that cannot run under
# AddressSanitizer (label `unsanitized`, listed in cmake/test_labels.cmake) are skipped there; their
# test programs are built in the plain build (./build) while the suite runs, and those tests run
# there after it, so that every test runs. QF_JOBS bounds the jobs of each build and of each test
# pass (default: one per processor).
#
#   ./scripts/test.sh                  every test
#   ./scripts/test.sh -LE slow         the quick suite (arguments go to both ctest passes)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs="${QF_JOBS:-$(nproc)}"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_SANITIZE=ON
cmake --build build-test -j"$jobs"
echo "test: sanitizer build done after ${SECONDS}s"

# The plain build of the unsanitized tests' programs goes on while the suite runs: the suite's
# longest tests keep few processors busy.
plain_log="$(mktemp)"
trap 'rm -f "$plain_log"' EXIT
(cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQF_SANITIZE=OFF &&
   cmake --build build -j"$jobs" --target unsanitized_tests) >"$plain_log" 2>&1 &
plain_pid=$!

failed=0
(cd build-test && ctest --output-on-failure -j"$jobs" "$@") || failed=1
echo "test: sanitizer suite done after ${SECONDS}s"
if wait "$plain_pid"; then
  echo "Tests that cannot run under AddressSanitizer, in the plain build:"
  (cd build && ctest --output-on-failure -j"$jobs" -L unsanitized "$@") || failed=1
else
  cat "$plain_log"
  echo "test: the plain build failed"
  failed=1
fi
echo "test: done after ${SECONDS}s"
exit "$failed"
