#!/usr/bin/env python3
"""Kills real runs of quillfen with SIGKILL at the steps of a message's rewrite and of its bag's
repack.

Usage: rewrite_kill_test.py [--arc] QUILLFEN [POINTS] [SEED]

A message is rewritten where it stands in the work folder (the bag still holds it as it came), and
the repack flushes the new bag's data but not its folder. A first run over the kill test's mail
area (kill_runs_test.py), traced by strace, shows the steps: every write and truncation of
quillfen to a message in \\MAILOUT\\H, every write of the archivers that unpack a bag's messages
into the work folder, and every write, flush, rename and unlink of the archivers that repack a bag
of messages. Then, for each kill point, a fresh area is run over by a quillfen killed with SIGKILL
on entering that system call (a kill inside an archiver takes the whole run down with it, as a
power cut would; at the unpack's writes also the archiver alone, so that the run goes on with
what it left), and a normal run follows. Every message must then be there
exactly once, routed, in a sound archive.

POINTS is how many kill points to take, spread evenly over the steps (default 16); 0 takes every one.
"""
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kill_runs_test  # noqa: E402
from kill_runs_test import arguments, fresh_area  # noqa: E402
from trap_kill_test import ARCHIVER_CALLS, FORKS, call_line, kill_at_each, programs, run, spread, verdict  # noqa: E402

OWN_CALLS = ("write", "pwrite64", "ftruncate")
LINE = re.compile(r"^(\d+) +(\w+)\((.*)$")
RESUMED = re.compile(r"^(\d+) +<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"\) += (-?\d+)")


def kill_points(trace_file, bin_folder, root):
    """(description, where) for each step of a rewrite or a bag's repack in the trace of a run over
    the area `root`."""
    main, forks, points = None, [], []
    own = collections.Counter()
    child_call, child_started, child_program, child_line = {}, {}, {}, {}
    occurrences = collections.Counter()
    child_count = collections.defaultdict(collections.Counter)
    pending = set()
    for line in open(trace_file, errors="replace"):
        resumed = RESUMED.match(line)
        m = resumed or LINE.match(line)
        if not m:
            continue
        pid, name, rest = int(m.group(1)), m.group(2), m.group(3)
        if main is None:
            main = pid
        if pid == main:
            if name in FORKS:
                r = RESULT.search(rest)
                if r and "unfinished" not in rest:
                    forks.append(int(r.group(1)))
                    child_call[int(r.group(1))] = len(forks)
                    pending.discard(pid)
                else:
                    pending.add(pid)
            elif name in OWN_CALLS and not resumed:
                own[name] += 1
                if "/MAILOUT/H/M" in rest.split(",")[0]:
                    points.append(("quillfen {} #{} ({})".format(name, own[name], rest.split(",")[0]),
                                   {"own": (name, own[name])}))
            continue
        if name == "execve" and not resumed:
            child_started[pid] = not rest.startswith('"' + bin_folder)
            if child_started[pid]:
                child_program[pid] = " ".join(re.findall(r'"([^"]*)"', rest.split("]")[0])[1:])
                line = call_line(rest, root)
                occurrences[line] += 1
                child_line[pid] = (line, occurrences[line])
            continue
        if child_started.get(pid) and name in ARCHIVER_CALLS and not resumed:
            child_count[pid][name] += 1
            program = child_program.get(pid, "")
            # The repack of a bag of messages: pkzip -z -m or pkarc -mx. And every unpack into
            # the work folder (pkunzip -o, pkxarc -r: a bag's messages, a gathering bag's inner
            # bags): what a kill cuts short there must never be taken for a whole member.
            repack = " -z -m " in program or " -mx " in program
            unpack = (" -o " in program or " -r " in program) and name == "write"
            if (repack or unpack) and pid in child_call:
                points.append(("archiver call {} ({}) {} #{}".format(
                    child_call[pid], program, name, child_count[pid][name]),
                    {"call": (child_line[pid], name, child_count[pid][name])}))
            if unpack and pid in child_call:
                # The same with only the archiver killed: the run goes on with what it left.
                points.append(("archiver call {} ({}) {} #{}, the archiver alone".format(
                    child_call[pid], program, name, child_count[pid][name]),
                    {"call": (child_line[pid], name, child_count[pid][name]), "alone": True}))
    return points


def main():
    quillfen, count, seed = arguments(16)
    if shutil.which("strace") is None:
        sys.exit("strace is not installed")
    work = tempfile.mkdtemp(prefix="quillfen-rewrite-kill-")
    started = time.monotonic()
    try:
        bin_folder = os.path.join(work, "bin")
        program = programs(quillfen, bin_folder)
        calls = os.path.join(work, "calls")
        root = os.path.join(work, "traced")
        fresh_area(root)
        trace = os.path.join(work, "trace")
        traced = ["strace", "-f", "-qq", "-y", "-s", "4096", "-o", trace, "-e",
                  "trace=" + ",".join(sorted(set(OWN_CALLS + ARCHIVER_CALLS + FORKS + ("execve",))))]
        if run(traced + [program], root, calls) != 0:
            sys.exit("the traced run failed")
        points = kill_points(trace, bin_folder, root)
        if not points:
            sys.exit("no step of a rewrite or a repack found")
        chosen = spread(points, count)
        failures, missed = kill_at_each(chosen, work, program, calls, [], fresh_area)
        print("{} of {} kill points of rewrites and repacks{} taken in {:.1f} s, {} not reached, {} "
              "left something wrong".format(len(chosen), len(points), " (ARC)" if kill_runs_test.ARC else "",
                                            time.monotonic() - started, missed, len(failures)))
        verdict(failures, missed, chosen)
    finally:
        if not os.environ.get("KEEP_KILL_AREAS"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
