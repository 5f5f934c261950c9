#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz) and runs each for SECONDS (default 60)
# over a scratch copy of its seed corpus in tests/fuzz/seeds/. The targets run side by side, at
# most QF_JOBS at a time (default: one per processor), so fuzzing costs about SECONDS of wall time
# when there are cores enough. Without clang it says so and ends well: fuzzing is an extra. A
# target that crashes, leaks or hangs fails the script; its input is kept in build-fuzz/findings/.
#
#   ./scripts/fuzz.sh [SECONDS]            build, then run every target
#   ./scripts/fuzz.sh --build-only         build the targets only
#   ./scripts/fuzz.sh --run-only [SECONDS] run the targets built before
set -euo pipefail
cd "$(dirname "$0")/.."
build=1
run=1
case "${1:-}" in
  --build-only) run=0; shift ;;
  --run-only) build=0; shift ;;
esac
seconds="${1:-60}"
jobs="${QF_JOBS:-$(nproc)}"
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "fuzz: clang is not installed; fuzz targets skipped"
  exit 0
fi
if [ "$build" = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_FUZZ=ON \
    -DQF_SANITIZE=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target fuzz_targets >/dev/null
  echo "fuzz: targets built after ${SECONDS}s"
fi
[ "$run" = 1 ] || exit 0

root="$PWD"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-fuzz/findings

# One target over its seeds; its log and its exit code stay in its scratch folder.
fuzz_one() {
  local target="$1" seeds="$2" work="$scratch/$1"
  mkdir -p "$work/corpus"
  local code=0
  (cd "$work" && TMPDIR="$work" "$root/build-fuzz/bin/$target" \
     -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
     -artifact_prefix="$root/build-fuzz/findings/$target-" \
     corpus "$root/$seeds" </dev/null >log.txt 2>&1) || code=$?
  echo "$code" >"$work/code"
}

targets=()
for seeds in tests/fuzz/seeds/*/; do
  target="$(basename "$seeds")"
  targets+=("$target")
  [ -x "build-fuzz/bin/$target" ] || continue
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  fuzz_one "$target" "$seeds" &
done
wait

failed=()
for target in "${targets[@]}"; do
  work="$scratch/$target"
  if [ ! -x "build-fuzz/bin/$target" ]; then
    echo "fuzz: $target was not built"
    failed+=("$target")
  elif [ "$(cat "$work/code" 2>/dev/null)" = 0 ]; then
    runs="$(grep -m1 'stat::number_of_executed_units' "$work/log.txt" | awk '{print $2}')"
    echo "fuzz: $target: ${runs:-?} runs in ${seconds}s, no finding"
  else
    echo "fuzz: $target: FINDING"
    tail -40 "$work/log.txt"
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
