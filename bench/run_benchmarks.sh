#!/usr/bin/env bash
# The whole-run benchmarks, in one command that prints the figures (not part of the test run).
# Plain build (Release, no sanitizers), areas written afresh under $QF_BENCH_AREAS (default
# $TMPDIR/quillfen-bench), every run on a fresh copy of its area:
#
#   1. 100 ZIP bags of 20 messages of about 2 KB: quillfen beside a shell script doing the same
#      work with Info-ZIP (unzip, the comment, sed -i, zip -z -m), in turn, medians and A/B.
#   2. The same over 100 ARC bags beside the script with Debian's arc.
#   3. The processor time of every program of one run over each, from the process accounting.
#   4. Peak memory of every process of a whole run (quillfen and each archiver it runs) over one
#      bag holding one 20 MB message and over one bag of 20 messages of 2 KB, and the difference.
#
#   5. The scaling series: ZIP runs over 10, 100, 1,000 and 10,000 bags and ARC runs over 100 and
#      1,000, each beside its script, with the cost a bag and the ratio at each size (fewer pairs
#      at 1,000 and above: SCALE_RUNS, default 3; SCALE_ZIP and SCALE_ARC set the sizes).
#   6. One bag with one 20 MB message, quillfen beside the Info-ZIP script.
#   7. The bytes a terminal receives over a run of 100 ZIP bags (a pseudo-terminal of 80 x 25),
#      and that run's time beside a plain run through the same steps.
#   8. The scaling series and the 20 MB message again on a journaled ext4 (the Debian default:
#      a journal, data=ordered), a loop image of QF_BENCH_IMAGE_SIZE (default 8G, sparse) that
#      the script makes and mounts in $TMPDIR when it runs as root; skipped, with the reason,
#      otherwise. Both commands of a pair read and write on the image.
#
# QF_BENCH_PARTS picks parts: "all" (default), or words of "main" (1-7) and "journaled" (8).
# RUNS=N sets the number of timed pairs (default 7); QF_JOBS bounds the build jobs (default: one per
# processor).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-7}
scale_runs=${SCALE_RUNS:-3}
scale_zip=${SCALE_ZIP:-10 100 1000 10000}
scale_arc=${SCALE_ARC:-100 1000}
parts=${QF_BENCH_PARTS:-all}
wants() { [ "$parts" = all ] || [[ " $parts " == *" $1 "* ]]; }
./scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQF_SANITIZE=OFF >/dev/null
cmake --build build -j"${QF_JOBS:-$(nproc)}" --target quillfen pkzip pkunzip pkarc pkxarc >/dev/null
areas=${QF_BENCH_AREAS:-${TMPDIR:-/tmp}/quillfen-bench}
rm -rf "$areas"
mkdir -p "$areas"
# How the cost a bag moves with the number of bags: scale KIND SCRIPT LABEL SIZES...
scale() {
  local kind=$1 script=$2 label=$3 n r
  shift 3
  for n in "$@"; do
    [ -d "$areas/$kind$n" ] || python3 bench/make_bench_area.py "$kind" "$n" 20 2000 "$areas/$kind$n"
    r=$([ "$n" -ge 1000 ] && echo "$scale_runs" || echo "$runs")
    echo
    echo "Scaling: $n ${kind^^} bags ($r pairs):"
    python3 bench/side_by_side.py --runs "$r" --bags "$n" \
      quillfen "bench/whole_run.sh quillfen $areas/$kind$n $areas/run-a" \
      "$label" "bench/whole_run.sh $script $areas/$kind$n $areas/run-b"
  done
}
# The scaling series and the 20 MB message, over the areas under $areas.
series() {
  # shellcheck disable=SC2086  # the sizes are words
  scale zip infozip "Info-ZIP script" $scale_zip
  # shellcheck disable=SC2086
  scale arc arc "arc script" $scale_arc
  [ -d "$areas/big" ] || python3 bench/make_bench_area.py zip 1 1 20000000 "$areas/big"
  echo
  echo "One bag with one 20 MB message ($runs pairs):"
  python3 bench/side_by_side.py --runs "$runs" \
    quillfen "bench/whole_run.sh quillfen $areas/big $areas/run-a" \
    "Info-ZIP script" "bench/whole_run.sh infozip $areas/big $areas/run-b"
}

# The same on a journaled ext4 of its own: a sparse image, formatted and mounted here.
journaled() {
  echo
  echo "On a journaled ext4 (a loop image, journal on, data=ordered):"
  if [ "$(id -u)" != 0 ]; then
    echo "  skipped: mounting a loop image needs root (this runs as $(id -un))"
    return
  fi
  local tool
  for tool in mkfs.ext4 mount umount losetup; do
    if ! command -v "$tool" >/dev/null; then
      echo "  skipped: $tool is not installed"
      return
    fi
  done
  image=$(mktemp "${TMPDIR:-/tmp}/quillfen-ext4.XXXXXX")
  mountpoint=$(mktemp -d "${TMPDIR:-/tmp}/quillfen-ext4-mnt.XXXXXX")
  trap 'umount "$mountpoint" 2>/dev/null; rmdir "$mountpoint"; rm -f "$image"' EXIT
  truncate -s "${QF_BENCH_IMAGE_SIZE:-8G}" "$image"
  mkfs.ext4 -q -F "$image"
  if ! mount -o loop "$image" "$mountpoint"; then
    echo "  skipped: the loop image could not be mounted"
    return
  fi
  echo "  $(findmnt -n -o FSTYPE,OPTIONS "$mountpoint")"
  areas=$mountpoint series
}

if wants main; then
echo "Writing the benchmark areas in $areas ..."
python3 bench/make_bench_area.py zip 100 20 2000 "$areas/zip100"
python3 bench/make_bench_area.py arc 100 20 2000 "$areas/arc100"
python3 bench/make_bench_area.py zip 1 1 20000000 "$areas/big"
python3 bench/make_bench_area.py zip 1 20 2000 "$areas/small"

echo
echo "100 ZIP bags, 20 messages of about 2 KB each ($runs pairs):"
python3 bench/side_by_side.py --runs "$runs" \
  quillfen "bench/whole_run.sh quillfen $areas/zip100 $areas/run-a" \
  "Info-ZIP script" "bench/whole_run.sh infozip $areas/zip100 $areas/run-b"
echo
echo "100 ARC bags, 20 messages of about 2 KB each ($runs pairs):"
python3 bench/side_by_side.py --runs "$runs" \
  quillfen "bench/whole_run.sh quillfen $areas/arc100 $areas/run-a" \
  "arc script" "bench/whole_run.sh arc $areas/arc100 $areas/run-b"

for kind in zip arc; do
  echo
  echo "Where the processor time of one run over the 100 ${kind^^} bags goes, per program:"
  rm -rf "$areas/run-p" && cp -a "$areas/${kind}100" "$areas/run-p"
  python3 bench/peak_memory.py --quiet --cwd "$areas/run-p" --env 'GTPATH=C:\GT' \
    -- build/bin/quillfen 2>/dev/null
done

profile() {
  rm -rf "$areas/run-m" && cp -a "$areas/$1" "$areas/run-m"
  python3 bench/peak_memory.py --tsv --quiet --cwd "$areas/run-m" --env 'GTPATH=C:\GT' \
    -- build/bin/quillfen >"$areas/$1.peaks"
}
profile big
profile small
echo
echo "Peak memory per process: one bag with one 20 MB message beside one of 20 small messages:"
python3 - "$areas/big.peaks" "$areas/small.peaks" <<'PY'
import sys

def read(path):
    peaks = {}
    for line in open(path):
        name, peak, _runs, _cpu = line.rstrip("\n").split("\t")
        peaks[name] = int(peak)
    return peaks

big, small = read(sys.argv[1]), read(sys.argv[2])
print("  %-10s %12s %12s %12s" % ("program", "20 MB bag", "small bag", "difference"))
for name in sorted(set(big) | set(small), key=lambda n: -big.get(n, 0)):
    b, s = big.get(name, 0), small.get(name, 0)
    print("  %-10s %8.1f MiB %8.1f MiB %8.1f MiB" % (name, b / 1024, s / 1024, (b - s) / 1024))
PY

series

echo
echo "On a terminal: 100 ZIP bags drawn on a pseudo-terminal of 80 x 25 ($runs pairs):"
bytes=$(bench/whole_run.sh terminal "$areas/zip100" "$areas/run-t" 2>/dev/null)
echo "  $bytes bytes reach the terminal, $((bytes / 100)) a bag"
python3 bench/side_by_side.py --runs "$runs" \
  "on a terminal" "bench/whole_run.sh terminal $areas/zip100 $areas/run-a" \
  "plain run" "bench/whole_run.sh plain $areas/zip100 $areas/run-b"
fi
if wants journaled; then journaled; fi
