#!/usr/bin/env bash
# Runs the whole suite twice, through CTest:
#   1. in build-test, built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. in build, the Release build that `cpack` packages (the same flags, the same link).
# Every test runs in both, except those labelled `unsanitized` (cmake/test_labels.cmake), which
# check what the sanitizers take away and run in the Release build only. The Release build is made
# while the sanitizer suite runs: the suite's longest tests keep few processors busy. QF_JOBS
# bounds the jobs of each build and of each test pass (default: one per processor).
#
#   ./scripts/test.sh                  every test, in both builds
#   ./scripts/test.sh -LE slow         the quick suite (arguments go to both ctest passes)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs="${QF_JOBS:-$(nproc)}"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_SANITIZE=ON
cmake --build build-test -j"$jobs"
echo "test: sanitizer build done after ${SECONDS}s"

release_log="$(mktemp)"
trap 'rm -f "$release_log"' EXIT
(cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQF_SANITIZE=OFF &&
   cmake --build build -j"$jobs") >"$release_log" 2>&1 &
release_pid=$!

failed=0
echo "test: the sanitizer suite (build-test)"
(cd build-test && ctest --output-on-failure -j"$jobs" "$@") || failed=1
echo "test: sanitizer suite done after ${SECONDS}s"
if wait "$release_pid"; then
  # Its output goes to a file while the suite runs; a warning is shown all the same.
  grep -A3 "warning:" "$release_log" || true
  echo "test: the Release suite (build)"
  (cd build && ctest --output-on-failure -j"$jobs" "$@") || failed=1
else
  cat "$release_log"
  echo "test: the Release build failed"
  failed=1
fi
echo "test: done after ${SECONDS}s"
exit "$failed"
