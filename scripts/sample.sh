#!/usr/bin/env bash
# Builds Quillfen if needed, writes a fresh sample mail area into ./sample-area and runs Quillfen
# over it, as a sysop would: from the BBS drive root, with GTPATH naming the host directory.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
if [ ! -x build/bin/quillfen ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j"$(nproc)" --target quillfen pkzip pkunzip pkarc pkxarc
rm -rf sample-area
python3 bench/make_sample_area.py sample-area
cd sample-area
set +e
GTPATH='C:\GT' ../build/bin/quillfen /STATS "$@"
code=$?
set -e
echo "quillfen ended with exit code $code; the run log is sample-area/GT/MOSSBAY/QUILLFEN.LOG"
exit $code
