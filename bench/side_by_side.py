#!/usr/bin/env python3
"""Times two commands in turn, A B A B ..., and prints the medians and the ratio A/B.

Usage: side_by_side.py [--runs N] [--warmup N] [--bags N] LABEL_A COMMAND_A LABEL_B COMMAND_B

Each COMMAND is one string split as a shell splits words (no shell runs it). Wall time is read
around each run; user and system time are the kernel's accounting of the finished command and
all it waited for. The ratio is taken pair by pair, so that a machine whose speed drifts during
the call still gives a fair one; its median is printed with the medians of the two commands.
With --bags N the medians are also given as milliseconds a bag, for a run over N bags.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time


def run_once(argv):
    start = time.monotonic()
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("%s ended with exit code %d" % (argv[0], process.returncode))
    return wall, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--bags", type=int, default=0)
    parser.add_argument("label_a")
    parser.add_argument("command_a")
    parser.add_argument("label_b")
    parser.add_argument("command_b")
    args = parser.parse_args()
    a, b = shlex.split(args.command_a), shlex.split(args.command_b)
    for _ in range(args.warmup):
        run_once(a)
        run_once(b)
    walls_a, walls_b, cpus_a, cpus_b, ratios = [], [], [], [], []
    for _ in range(args.runs):
        wall_a, cpu_a = run_once(a)
        wall_b, cpu_b = run_once(b)
        walls_a.append(wall_a)
        walls_b.append(wall_b)
        cpus_a.append(cpu_a)
        cpus_b.append(cpu_b)
        ratios.append(wall_a / wall_b)
    med = statistics.median
    width = max(len(args.label_a), len(args.label_b))
    for label, walls, cpus in ((args.label_a, walls_a, cpus_a), (args.label_b, walls_b, cpus_b)):
        per_bag = "  %.2f ms a bag" % (med(walls) * 1000 / args.bags) if args.bags else ""
        print("  %-*s  wall %7.3f s (%.3f-%.3f)  cpu %7.3f s%s" % (
            width, label, med(walls), min(walls), max(walls), med(cpus), per_bag))
    print("  %s / %s: wall %.3f (pair by pair, median of %d; %.3f-%.3f)" % (
        args.label_a, args.label_b, med(ratios), len(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
