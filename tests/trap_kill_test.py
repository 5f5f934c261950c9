#!/usr/bin/env python3
"""Kills real runs of quillfen with SIGKILL at each step on the way of its looping-bag traps.

Usage: trap_kill_test.py [--arc] QUILLFEN [POINTS] [SEED]

The mail area is the kill test's (kill_runs_test.py: looping bags at the top level, directly in a
gathering bag and inside an inner gathering bag), with a host message base, so that every trap is
reported. A first run, traced by strace, shows the trap's way: everything between the writing of
the trap note QUILLFEN.TRP and its removal (in a build without the note: from the making of the
folder the copy is put together in to the report's MESSAGE.CTL record), in quillfen itself (every write, rename, unlink,
flush and truncation, and every start of an archiver) and in the archivers it runs meanwhile
(every write, rename, unlink and flush of theirs). Then, for each kill point, a fresh area is run
over by a quillfen that strace kills with SIGKILL on entering that system call; a kill inside an
archiver takes the whole run down with it, as a power cut would. A normal run follows. Every
message must then be there exactly once, routed, in a sound archive; every bag in LOOPING must
have exactly one report, every report a bag in LOOPING; MESSAGE.CTL must hold one record for
each report text, numbered on from the last.

POINTS is how many kill points to take, spread evenly over the way (default 24); 0 takes every
one, as does the environment variable QF_TRAP_KILL_SWEEP=1 (the long sweep).
"""
import collections
import glob
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_runs_test import arguments, fresh_area, judge, kill_session  # noqa: E402

ARCHIVERS = ("pkzip", "pkunzip", "pkarc", "pkxarc")
# What quillfen does on the trap's way that a kill may come before.
OWN_CALLS = ("write", "pwrite64", "writev", "rename", "renameat", "renameat2", "unlink", "unlinkat",
             "fsync", "fdatasync", "ftruncate", "vfork", "clone", "clone3", "fork")
# What an archiver does that a kill may come before.
ARCHIVER_CALLS = ("write", "pwrite64", "writev", "rename", "renameat", "renameat2", "unlink",
                  "unlinkat", "fsync", "fdatasync", "ftruncate")
FORKS = ("vfork", "clone", "clone3", "fork")
NOTE = "QUILLFEN.TRP"
SWITCHES = []  # messages are posted: the reports are what is counted

# A wrapper in place of each archiver: the call to be killed (the n-th run of one command line, the
# area's folder in it written "@") runs under strace; when strace kills it, the wrapper takes the
# whole run down before quillfen sees its end (quillfen, its parent, first; then its own process
# group, which quillfen gives each archiver), unless QF_KILL_ALONE is set: then only the archiver
# dies, says so in QF_CALLS.killed, and quillfen goes on with what it left. A call is known by its
# line and not by its place among all calls, since the run starts some listings in the background,
# beside other archivers.
WRAPPER = """#!/bin/bash
REAL='{real}'
line="${{0##*/}} $*"
if [ -n "${{QF_KILL_LINE:-}}" ] && [ "${{line//"$QF_ROOT"/@}}" = "$QF_KILL_LINE" ]; then
  n=$(( $(cat "$QF_CALLS" 2>/dev/null || echo 0) + 1 ))
  echo "$n" > "$QF_CALLS"
  if [ "$n" = "$QF_KILL_OCCURRENCE" ]; then
    strace -qq -o /dev/null -e trace="$QF_KILL_SYSCALL" \\
      -e inject="$QF_KILL_SYSCALL":signal=SIGKILL:when="$QF_KILL_WHEN" "$REAL" "$@"
    status=$?
    if [ "$status" = 137 ] && [ -n "${{QF_KILL_ALONE:-}}" ]; then echo killed > "$QF_CALLS.killed"; fi
    if [ "$status" = 137 ] && [ -z "${{QF_KILL_ALONE:-}}" ]; then kill -KILL "$PPID"; kill -KILL 0; fi
    exit "$status"
  fi
fi
exec "$REAL" "$@"
"""


def call_line(execve_rest, root):
    """How the wrapper names a call: the program's name and its arguments, `root` written "@"
    (from the rest of an execve line of `strace -s 4096`)."""
    strings = re.findall(r'"([^"]*)"', execve_rest.split("]")[0])
    return " ".join([os.path.basename(strings[0])] + strings[2:]).replace(root, "@")


def programs(quillfen, folder):
    """A folder with quillfen and wrappers for its archivers, which it finds beside itself."""
    os.makedirs(folder)
    real = os.path.dirname(quillfen)
    shutil.copy2(quillfen, os.path.join(folder, "quillfen"))
    for tool in ARCHIVERS:
        path = os.path.join(folder, tool)
        with open(path, "w") as f:
            f.write(WRAPPER.format(real=os.path.join(real, tool)))
        os.chmod(path, stat.S_IRWXU)
    return os.path.join(folder, "quillfen")


def write_message_base(root):
    """The host's message base: MESSAGE.CTL with message 1, an empty GTMSGS."""
    gt = os.path.join(root, "GT")
    with open(os.path.join(gt, "GT.CNF"), "wb") as f:
        f.write(b"SM=C:\\GT\\MSGS\\\r\nBB=C:\\GT\\\r\n")
    with open(os.path.join(gt, "SYSOP.BBS"), "wb") as f:
        f.write(b"Hill BBS\r\n10/201\r\nJoan Ames\r\n")
    os.makedirs(os.path.join(gt, "MSGS", "GTMSGS"))
    record = bytearray(128)
    record[1] = 1
    with open(os.path.join(gt, "MSGS", "MESSAGE.CTL"), "wb") as f:
        f.write(bytes(record))


def new_area(root):
    looping, expected = fresh_area(root)
    write_message_base(root)
    return looping, expected


def run(command, root, calls, kill=None):
    """Runs `command` in the area; everything it started goes down with it if it is killed."""
    env = dict(os.environ, GTPATH="C:\\GT", TZ="UTC", QF_CALLS=calls, QF_ROOT=root)
    # The leak check of a sanitizer build cannot work under strace.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    for name in ("QF_KILL_LINE", "QF_KILL_OCCURRENCE", "QF_KILL_SYSCALL", "QF_KILL_WHEN", "QF_KILL_ALONE"):
        env.pop(name, None)
    if kill:
        env.update(kill)
    proc = subprocess.Popen(command, cwd=root, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        code = proc.wait(timeout=300)
    except subprocess.TimeoutExpired:
        code = None
    kill_session(proc.pid)
    if code is None:
        proc.wait()
    return code


def killed_run(where, program, root, calls, switches):
    """A run killed at one kill point: {"own": (call, n)}, quillfen's own n-th call of that name,
    or {"call": ((line, occurrence), call, n)}, that call of the archiver run of that command line
    at that count."""
    if "own" in where:
        name, when = where["own"]
        command = ["strace", "-qq", "-o", "/dev/null", "-e", "trace=" + name, "-e",
                   "inject={}:signal=SIGKILL:when={}".format(name, when), program] + switches
        return run(command, root, calls)
    (line, occurrence), name, when = where["call"]
    kill = {"QF_KILL_LINE": line, "QF_KILL_OCCURRENCE": str(occurrence), "QF_KILL_SYSCALL": name,
            "QF_KILL_WHEN": str(when)}
    if where.get("alone"):
        kill["QF_KILL_ALONE"] = "1"
    return run([program] + switches, root, calls, kill)


def spread(points, count):
    """`count` of the kill points, spread evenly over them (all of them for 0)."""
    if count <= 0 or count >= len(points):
        return points
    if count == 1:
        return [points[len(points) // 2]]
    return [points[round(i * (len(points) - 1) / (count - 1))] for i in range(count)]


def kill_at_each(chosen, work, program, calls, switches, new_area, problems=lambda root: []):
    """For each kill point a fresh area (from `new_area`), a run killed there and a normal run
    after it, judged; returns the failures and how many points the killed runs did not reach."""
    failures, missed = [], 0
    for n, (what, where) in enumerate(chosen):
        root = os.path.join(work, "area{}".format(n))
        looping, expected = new_area(root)
        for left in (calls, calls + ".killed"):
            if os.path.exists(left):
                os.remove(left)
        # (A run whose archiver alone was killed may well end with 0: the wrapper says so.)
        if killed_run(where, program, root, calls, switches) == 0 and not os.path.exists(calls + ".killed"):
            missed += 1  # the run went another way this time: nothing was killed
        after = run([program] + switches, root, calls)
        judge(root, looping, expected, after, "at " + what, failures, problems(root))
    return failures, missed


def verdict(failures, missed, chosen):
    """Prints the failures and ends the test."""
    for failure in failures:
        print(failure)
    if missed > len(chosen) // 4:
        print("too many kill points not reached: the traced run's way is not the killed runs'")
        sys.exit(1)
    sys.exit(1 if failures else 0)


LINE = re.compile(r"^(\d+) +(\w+)\((.*)$")
RESUMED = re.compile(r"^(\d+) +<\.\.\. (\w+) resumed>(.*)$")
RESULT = re.compile(r"\) += (-?\d+)")


def kill_points(trace_file, bin_folder, root):
    """The kill points of the trap's way in a trace of `strace -f` of a run over the area `root`:
    (description, environment)."""
    main = None
    own_count = collections.Counter()    # calls of quillfen so far, by name
    forks = []                           # the child of each archiver call, in order
    pending_fork = {}                    # a fork whose child is not known yet
    in_trap = noted = False
    points = []
    trapped_calls = set()                # archiver calls made on the trap's way
    child_call = {}                      # child pid -> archiver call number
    child_started = {}                   # child pid -> whether the real archiver runs
    child_count = collections.defaultdict(collections.Counter)
    child_program = {}                   # child pid -> the archiver's command line
    child_line = {}                      # child pid -> (its line as the wrapper names it, occurrence)
    occurrences = collections.Counter()  # runs of each line so far
    child_points = []
    with open(trace_file, errors="replace") as f:
        lines = f.readlines()
    for line in lines:
        m = LINE.match(line)
        resumed = RESUMED.match(line)
        if resumed:
            pid, name, rest = int(resumed.group(1)), resumed.group(2), resumed.group(3)
            if pid == main and name in FORKS and pid in pending_fork:
                r = RESULT.search(rest)
                if r:
                    child = int(r.group(1))
                    forks.append(child)
                    child_call[child] = len(forks)
                    if pending_fork.pop(pid):
                        trapped_calls.add(len(forks))
            continue
        if not m:
            continue
        pid, name, rest = int(m.group(1)), m.group(2), m.group(3)
        if main is None:
            main = pid
        if pid == main:
            # A trap begins with its note, or (in a build without notes) with the folder its copy is
            # put together in; it ends with the note's removal, or else with its report's record.
            begins = (name == "openat" and NOTE in rest and "O_TRUNC" in rest) or \
                (name in ("mkdir", "mkdirat") and "/H/TRAP" in rest)
            if begins and not in_trap:
                in_trap, noted = True, False
            if begins and NOTE in rest:
                noted = True
            if name in OWN_CALLS:
                own_count[name] += 1
                if in_trap:
                    points.append(("quillfen {} #{}".format(name, own_count[name]),
                                   {"own": (name, own_count[name])}))
            if name in FORKS:
                r = RESULT.search(rest)
                if r and "unfinished" not in rest:
                    child = int(r.group(1))
                    forks.append(child)
                    child_call[child] = len(forks)
                    if in_trap:
                        trapped_calls.add(len(forks))
                else:
                    pending_fork[pid] = in_trap
            if name in ("unlink", "unlinkat") and NOTE in rest:
                in_trap = False
            if name == "write" and "MESSAGE.CTL>" in rest and not noted:
                in_trap = False
            continue
        # A child: the wrapper first, then the real archiver, which the kill counts from.
        if name == "execve":
            child_started[pid] = not rest.startswith('"' + bin_folder)
            if child_started[pid]:
                child_program[pid] = " ".join(re.findall(r'"([^"]*)"', rest.split("]")[0])[1:])
                line = call_line(rest, root)
                occurrences[line] += 1
                child_line[pid] = (line, occurrences[line])
            continue
        if child_started.get(pid) and name in ARCHIVER_CALLS:
            child_count[pid][name] += 1
            child_points.append((pid, name, child_count[pid][name]))
    for pid, name, n in child_points:
        call = child_call.get(pid)
        if call in trapped_calls:
            points.append(("archiver call {} ({}) {} #{}".format(call, child_program.get(pid, "?"), name, n),
                           {"call": (child_line[pid], name, n)}))
    return points


def reports_problems(root):
    """Whether every bag in LOOPING has exactly one report and every report is of one."""
    problems = []
    msgs = os.path.join(root, "GT", "MSGS")
    with open(os.path.join(msgs, "MESSAGE.CTL"), "rb") as f:
        ctl = f.read()
    if len(ctl) % 128:
        problems.append("MESSAGE.CTL is {} bytes, not whole records".format(len(ctl)))
    numbers = [ctl[i + 1] | ctl[i + 2] << 8 for i in range(0, len(ctl) - 127, 128)]
    if numbers != list(range(1, len(numbers) + 1)):
        problems.append("MESSAGE.CTL numbers {}".format(numbers))
    texts = ""
    for path in sorted(glob.glob(os.path.join(msgs, "GTMSGS", "*.MES"))):
        with open(path, "rb") as f:
            texts += f.read().decode("cp437")
    somes = re.findall(r"(?m)^SOM\d\r$", texts)
    named = re.findall(r"For Your Disposal +║▒▒ \r\n +║ +(\S+) +║", texts)
    if len(somes) != len(numbers) - 1 or len(named) != len(somes):
        problems.append("{} records after the first, {} texts, {} trapped names".format(
            len(numbers) - 1, len(somes), len(named)))
    looping = os.path.join(root, "MAILOUT", "LOOPING")
    stored = sorted(os.listdir(looping)) if os.path.isdir(looping) else []
    counts = collections.Counter(named)
    for name in stored:
        if counts[name] != 1:
            problems.append("{} in LOOPING has {} reports".format(name, counts[name]))
    for name in counts:
        if name not in stored:
            problems.append("a report names {}, which LOOPING does not hold".format(name))
    return problems, len(stored)


def main():
    quillfen, count, seed = arguments(24)
    if os.environ.get("QF_TRAP_KILL_SWEEP") == "1":
        count = 0
    for tool in ("strace",):
        if shutil.which(tool) is None:
            sys.exit("{} is not installed".format(tool))
    work = tempfile.mkdtemp(prefix="quillfen-trap-kill-")
    started = time.monotonic()
    try:
        bin_folder = os.path.join(work, "bin")
        program = programs(quillfen, bin_folder)
        calls = os.path.join(work, "calls")

        # The trap's way, from a traced run of its own.
        root = os.path.join(work, "traced")
        new_area(root)
        trace = os.path.join(work, "trace")
        traced = ["strace", "-f", "-qq", "-y", "-s", "4096", "-o", trace, "-e",
                  "trace=" + ",".join(sorted(set(OWN_CALLS + ("openat", "execve", "mkdir", "mkdirat"))))]
        if run(traced + [program] + SWITCHES, root, calls) != 0:
            sys.exit("the traced run failed")
        problems, trapped = reports_problems(root)
        if problems or trapped != 4:
            sys.exit("the traced run trapped {} bags: {}".format(trapped, problems))
        points = kill_points(trace, bin_folder, root)
        if not points:
            sys.exit("no kill point found on the trap's way")
        chosen = spread(points, count)

        failures, missed = kill_at_each(chosen, work, program, calls, SWITCHES, new_area,
                                        lambda root: reports_problems(root)[0])
        print("{} of {} kill points on the trap's way taken in {:.1f} s, {} not reached, {} left "
              "something wrong".format(len(chosen), len(points), time.monotonic() - started, missed,
                                       len(failures)))
        verdict(failures, missed, chosen)
    finally:
        if not os.environ.get("KEEP_KILL_AREAS"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
