#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for SECONDS (default 60)
# over a scratch copy of its seed corpus in tests/fuzz/seeds/. Without clang it says so and ends
# well: fuzzing is an extra. A target that crashes, leaks or hangs fails the script; its input is
# kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${QF_JOBS:-$(nproc)}"
if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; fuzz targets skipped"
  exit 0
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_FUZZ=ON \
  -DQF_SANITIZE=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets >/dev/null
root="$PWD"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/findings
failed=()
for seeds in tests/fuzz/seeds/*/; do
  target="$(basename "$seeds")"
  [ -x "build-fuzz/bin/$target" ] || { echo "fuzz: $target was not built"; failed+=("$target"); continue; }
  mkdir -p "$scratch/$target/corpus"
  if (cd "$scratch/$target" && TMPDIR="$scratch/$target" "$root/build-fuzz/bin/$target" \
        -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$root/build-fuzz/findings/$target-" \
        corpus "$root/$seeds" </dev/null >log.txt 2>&1); then
    runs="$(grep -m1 'stat::number_of_executed_units' "$scratch/$target/log.txt" | awk '{print $2}')"
    echo "fuzz: $target: ${runs:-?} runs in ${seconds}s, no finding"
  else
    echo "fuzz: $target: FINDING"
    tail -40 "$scratch/$target/log.txt"
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
