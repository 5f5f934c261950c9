#!/usr/bin/env bash
# Builds Quillfen (the plain, optimised build in ./build) if needed, writes the sample mail area
# into ./sample-area when there is none, and runs Quillfen over it as a sysop would: from the BBS
# drive root, with GTPATH naming the host directory. On a terminal the full screen is shown and
# left standing (/NC); otherwise the run writes plain text. QF_JOBS bounds the build jobs (default:
# one per processor).
#
#   ./scripts/sample.sh              run over the sample area (a second run shows "No Change")
#   ./scripts/sample.sh --new        write the sample area afresh first
#   ./scripts/sample.sh --prepare    build and write the area (if missing) without running
#   further arguments are handed to quillfen as switches, such as /NOMSG or /NEWLOG
set -euo pipefail
cd "$(dirname "$0")/.."
new=0
prepare=0
switches=()
for arg in "$@"; do
  case "$arg" in
    --new) new=1 ;;
    --prepare) prepare=1 ;;
    *) switches+=("$arg") ;;
  esac
done

./scripts/deps.sh
[ -x build/bin/quillfen ] || echo "Building Quillfen in ./build (the first build takes a few minutes) ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQF_SANITIZE=OFF >/dev/null
cmake --build build -j"${QF_JOBS:-$(nproc)}" --target quillfen pkzip pkunzip pkarc pkxarc >/dev/null
if [ "$new" = 1 ] || [ ! -d sample-area ]; then
  rm -rf sample-area
  python3 bench/make_sample_area.py sample-area
fi
[ "$prepare" = 1 ] && exit 0

cd sample-area
if [ -t 1 ]; then
  switches=(/NC "${switches[@]}")
fi
set +e
GTPATH='C:\GT' ../build/bin/quillfen /STATS "${switches[@]}"
code=$?
set -e
shopt -s nullglob
looping=(MAILOUT/LOOPING/*)
echo "quillfen ended with exit code $code. Where to look, under sample-area/:"
echo "  run log         GT/MOSSBAY/QUILLFEN.LOG"
echo "  looping bags    MAILOUT/LOOPING/ (${#looping[@]} there now)"
echo "  sysop messages  GT/MSGS/GTMSGS/*.MES, indexed in GT/MSGS/MESSAGE.CTL"
echo "Run it again for the second run (\"No Change\"); --new writes the area afresh."
exit $code
