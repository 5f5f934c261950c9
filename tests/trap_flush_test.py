#!/usr/bin/env python3
"""A looping bag's copy is on the disk under its name in LOOPING before the bag itself goes.

Usage: trap_flush_test.py [--arc] QUILLFEN

The mail area is the kill test's (looping bags at the top level, directly in a gathering bag and
inside an inner gathering bag). One run is traced by strace. For every copy that gets its name in
\\MAILOUT\\LOOPING by a rename, the LOOPING folder must be flushed (fsync of the folder) after that
rename and before the original is taken away: the unlink of the bag in \\MAILOUT for a top-level
bag, the archiver's -d for a bag inside a gathering bag. Else a power cut in between may keep the
deletion and lose the copy's directory entry, and every message of the bag with it.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_runs_test import arguments  # noqa: E402
from trap_kill_test import new_area  # noqa: E402

LINE = re.compile(r"^\d+ +(\w+)\((.*)\) += (-?\d+)")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')


def events(trace):
    """(call, its string arguments, the fd path of its first argument) of each finished call."""
    found = []
    with open(trace, errors="replace") as f:
        for line in f:
            match = LINE.match(line)
            if not match or match.group(3).startswith("-"):
                continue
            call, args = match.group(1), match.group(2)
            fd = re.match(r"\d+<([^>]*)>", args)
            found.append((call, STRING.findall(args), fd.group(1) if fd else ""))
    return found


def check(found):
    """The problems of the trace, and how many top-level and inner bags it checked."""
    problems, top, inner = [], 0, 0
    for i, (call, strings, _) in enumerate(found):
        if not call.startswith("rename") or len(strings) < 2:
            continue
        target = strings[-1]
        if os.path.basename(os.path.dirname(target)) != "LOOPING":
            continue
        bag = os.path.basename(strings[0])
        flushed, gone = False, None
        for later, (what, args, fd) in enumerate(found[i + 1:], i + 1):
            if what in ("fsync", "fdatasync") and fd.endswith("/MAILOUT/LOOPING"):
                flushed = True
            elif what.startswith("unlink") and args and os.path.basename(args[-1]) == bag and \
                    os.path.basename(os.path.dirname(args[-1])) == "MAILOUT":
                gone, kind = later, "top"
            elif what == "execve" and "-d" in args and any(a.upper().endswith(bag.upper()) for a in args[1:]):
                gone, kind = later, "inner"
            if gone is not None:
                break
        if gone is None:
            continue  # its original was not taken away in this run
        if kind == "top":
            top += 1
        else:
            inner += 1
        if not flushed:
            problems.append("{} was taken away ({}) before LOOPING was flushed after its copy {} got its "
                            "name there".format(bag, " ".join(found[gone][1][:4]), os.path.basename(target)))
    return problems, top, inner


def main():
    quillfen, _, _ = arguments(0)
    if shutil.which("strace") is None:
        sys.exit("strace is not installed")
    work = tempfile.mkdtemp(prefix="quillfen-trap-flush-")
    try:
        root = os.path.join(work, "area")
        new_area(root)
        trace = os.path.join(work, "trace")
        env = dict(os.environ, GTPATH="C:\\GT", TZ="UTC")
        # The leak check of a sanitizer build cannot work under strace.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        command = ["strace", "-f", "-qq", "-y", "-s", "512", "-o", trace, "-e",
                   "trace=rename,renameat,renameat2,unlink,unlinkat,fsync,fdatasync,execve", quillfen]
        ran = subprocess.run(command, cwd=root, env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        if ran.returncode != 0:
            sys.stderr.write(ran.stderr.decode(errors="replace")[-2000:])
            sys.exit("the traced run failed with {}".format(ran.returncode))
        problems, top, inner = check(events(trace))
        if top == 0 or inner == 0:
            problems.append("the trace shows {} top-level and {} inner looping bags taken away; expected "
                            "both".format(top, inner))
        for problem in problems:
            print(problem)
        print("{} top-level and {} inner looping bags checked".format(top, inner))
        sys.exit(1 if problems else 0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
