#!/usr/bin/env python3
"""Counts, with strace -f, what a run costs the disk for each bag that changes.

Usage: bag_costs_test.py QUILLFEN

Over a mail area of ZIP bags and one of ARC bags (each bag of several messages whose routes are
all brought up to date, with a comment), one run each, traced: every flush of every process
(fsync, fdatasync, syncfs, sync_file_range, sync) and every file or folder that quillfen itself
creates in \\MAILOUT (an open with O_CREAT, mkdir, a link). At most one flush a bag (the repacked
bag's data, before its rename) and at most one new file a bag (besides the run's work folder)
may be made, and every message must come out routed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bench"))

BAGS = 4
MESSAGES = 5
FLUSHES = ("fsync", "fdatasync", "syncfs", "sync_file_range", "sync")
CREATES = ("open", "openat", "creat", "mkdir", "mkdirat", "link", "linkat", "symlink", "symlinkat")
LINE = re.compile(r"^(\d+) +(\w+)\((.*)$")
RESUMED = re.compile(r"^(\d+) +<\.\.\. (\w+) resumed>(.*)$")


def traced_run(quillfen, root, trace):
    env = dict(os.environ, GTPATH="C:\\GT", TZ="UTC")
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    calls = ",".join(FLUSHES + CREATES + ("execve",))
    done = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + calls, quillfen],
                          cwd=root, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=300)
    return done.returncode, done.stderr.decode(errors="replace")


def costs(trace, mailout):
    """(flushes of all processes, files quillfen created in MAILOUT, what they were)."""
    main, flushes, created, seen = None, 0, 0, []
    programs = {}
    for line in open(trace, errors="replace"):
        m = LINE.match(line) or RESUMED.match(line)
        if not m:
            continue
        pid, name, rest = int(m.group(1)), m.group(2), m.group(3)
        if main is None:
            main = pid
        if name == "execve":
            programs[pid] = rest.split('"')[1] if '"' in rest else "?"
            continue
        if "unfinished" in rest or re.search(r"\) += -1 ", rest):
            continue
        if name in FLUSHES:
            flushes += 1
        if pid != main or name not in CREATES:
            continue
        if name in ("open", "openat") and "O_CREAT" not in rest:
            continue
        if mailout in rest:
            created += 1
            seen.append(name + "(" + rest[:120])
    return flushes, created, seen


def routed_zip(path):
    with zipfile.ZipFile(path) as z:
        return all(re.search(rb"  Route: 10/100m9 10/201[a-z]+\d+ 10/300\r\n", z.read(n))
                   for n in z.namelist())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    quillfen = os.path.abspath(sys.argv[1])
    if shutil.which("strace") is None:
        sys.exit("strace is not installed")
    work = tempfile.mkdtemp(prefix="quillfen-costs-")
    failures = []
    try:
        for kind in ("zip", "arc"):
            root = os.path.join(work, kind)
            subprocess.run([sys.executable, os.path.join(HERE, "..", "bench", "make_bench_area.py"),
                            kind, str(BAGS), str(MESSAGES), "1500", root], check=True)
            trace = os.path.join(work, kind + ".trace")
            code, errors = traced_run(quillfen, root, trace)
            mailout = os.path.join(root, "MAILOUT")
            flushes, created, seen = costs(trace, mailout)
            # The work folder \MAILOUT\H is made once a run.
            per_bag_files = (created - 1) / BAGS
            print("{} bags of {}: {} flushes ({:.2f} a bag), {} files made in MAILOUT by quillfen "
                  "besides the work folder ({:.2f} a bag)".format(
                      BAGS, kind.upper(), flushes, flushes / BAGS, created - 1, per_bag_files))
            if code != 0 or errors:
                failures.append("{}: the run ended with {}: {}".format(kind, code, errors))
            if flushes > BAGS:
                failures.append("{}: {} flushes for {} bags".format(kind, flushes, BAGS))
            if created - 1 > BAGS:
                failures.append("{}: quillfen made {} files for {} bags: {}".format(
                    kind, created - 1, BAGS, seen))
            if os.path.exists(os.path.join(mailout, "H")):
                failures.append("{}: the work folder is left".format(kind))
            if kind == "zip":
                for name in sorted(os.listdir(mailout)):
                    if name.startswith("B0") and not routed_zip(os.path.join(mailout, name)):
                        failures.append("zip: {} has a message without its new route".format(name))
        for failure in failures:
            print(failure)
        print("{} passed, {} failed".format(0 if failures else 1, 1 if failures else 0))
        sys.exit(1 if failures else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
