#!/usr/bin/env python3
"""Stops real runs of quillfen with SIGINT, SIGHUP and SIGTERM at random moments.

Usage: stop_runs_test.py [--arc] QUILLFEN [STOPS] [SEED]

Over the mail area of the kill test (kill_runs_test.py, ZIP bags or with --arc ARC bags), each run gets one stop signal at a random
moment: SIGINT and SIGHUP go to its process group, as a terminal sends them, SIGTERM to the
program alone, as `kill` does. The run must end with 128 + the signal number (or 0 when the
signal came after its last bag; or killed by it, untouched, when it came before the program set its
handlers), say so in its log before the statistics, leave no work folder,
and leave every message exactly once in a sound archive: the archiver it was waiting for runs to
its end. A normal run then finishes the work, as after an uninterrupted run.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_runs_test import arguments, check, fresh_area, run, run_span, session_processes  # noqa: E402

SIGNALS = [(signal.SIGINT, True), (signal.SIGHUP, True), (signal.SIGTERM, False)]
# What a run cut short may leave for the next one: routes not yet brought up to date, looping
# bags not yet reached.
NOT_YET = ("has the route", "still in circulation")


def stopped_run(quillfen, root, signum, to_group, after):
    env = dict(os.environ, GTPATH="C:\\GT", TZ="UTC")
    proc = subprocess.Popen([quillfen, "/NOMSG"], cwd=root, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    time.sleep(after)
    try:
        if to_group:
            os.killpg(proc.pid, signum)
        else:
            os.kill(proc.pid, signum)
    except ProcessLookupError:
        pass
    code = proc.wait()
    # Every child of the run ended with it: the archiver it waited for, and any listing it had
    # started in the background.
    left = session_processes(proc.pid)
    for pid in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return code, left


def snapshot(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def log_of(root):
    path = os.path.join(root, "GT", "MOSSBAY", "QUILLFEN.LOG")
    if not os.path.exists(path):
        return ""
    with open(path, "rb") as f:
        return f.read().decode("cp437")


def main():
    quillfen, stops, seed = arguments(12)
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="quillfen-stop-")
    try:
        span = run_span(quillfen, work)
        failures, cut_short = [], 0
        for n in range(stops):
            signum, to_group = SIGNALS[n % len(SIGNALS)]
            name = signal.Signals(signum).name
            root = os.path.join(work, "area{}".format(n))
            looping, expected = fresh_area(root)
            moment = rng.uniform(0, span)
            before = snapshot(root)
            code, left = stopped_run(quillfen, root, signum, to_group, moment)
            problems = [p for p in check(root, looping, expected)
                        if not any(part in p for part in NOT_YET)]
            if left:
                problems.append("processes {} of the run outlived it".format(left))
            log = log_of(root)
            if code == 128 + signum:
                cut_short += 1
                stop = log.find("Quillfen Stopped By " + name)
                if stop < 0 or log.find("Quillfen Execution Statistics", stop) < 0:
                    problems.append("the log does not tell of the stop before the statistics")
            elif code == -signum:
                # The signal came before the program had set its handlers, and ended it as the
                # system's default does: then it must not have touched anything yet.
                if snapshot(root) != before:
                    problems.append("killed by {} before its handlers, yet the area changed".format(name))
            elif code != 0:
                problems.append("the stopped run ended with {}".format(code))
            after = run(quillfen, root)
            problems += ["after the next run: " + p for p in check(root, looping, expected)]
            if after != 0:
                problems.append("the run after the stopped one ended with {}".format(after))
            if problems:
                failures.append("{} after {:.3f} s:\n  ".format(name, moment) + "\n  ".join(problems))
            else:
                shutil.rmtree(root)
        print("{} runs sent a stop signal over {:.2f} s (seed {}), {} cut short, {} left "
              "something wrong".format(stops, span, seed, cut_short, len(failures)))
        for failure in failures:
            print(failure)
        sys.exit(1 if failures or cut_short == 0 else 0)
    finally:
        if not os.environ.get("KEEP_STOP_AREAS"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
