#!/usr/bin/env python3
"""Writes a mail area for the whole-run benchmarks.

Usage: make_bench_area.py KIND BAGS MESSAGES BYTES FOLDER

KIND is zip (bags from Python's zipfile, deflated, with a comment) or arc (bags from Debian's
arc, with a comment). BAGS top-level bags B0001300.010, B0002300.010, ... for 10/300 (after
B0999300.010 the three characters after "B0" count on with letters, B0A00300.010 onwards, so that
every bag matches the run's B0*.* whatever their number), each of
MESSAGES messages of about BYTES bytes whose route names this system as the next one, so every
route is updated (10/100m9 10/201 becomes 10/100m9 10/201mH 10/300).
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mail_area as ma  # noqa: E402

WORDS = ("mail bag route node net sysop echo area reply message origin gathering bulletin board "
         "system packet arrives leaves tonight schedule hub point zone").split()


def body(size, rng):
    """Lines of words, about `size` bytes in all."""
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 12)))
        lines.append(line)
        total += len(line) + 2
    return lines


def bag_name(number):
    """B0 and three characters standing for `number`, then the destination 300 and net 010."""
    if number <= 999:
        middle = "%03d" % number
    else:
        digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
        n = number - 1000
        middle = digits[10 + n // (36 * 36)] + digits[(n // 36) % 36] + digits[n % 36]
    return "B0%s300.010" % middle


def bag_members(index, messages, size, rng):
    members = {}
    for m in range(messages):
        name = "M%04d100.010" % (m + 1)
        members[name] = ma.message("Ann Hill", "All", body(size, rng), "10/100m9 10/201",
                                   "Hill BBS (10/100)")
    return members


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in ("zip", "arc"):
        sys.exit(__doc__)
    kind, bags, messages, size, root = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
        int(sys.argv[4]), sys.argv[5]
    rng = random.Random(20261222)
    ma.write_host(root)
    for b in range(1, bags + 1):
        path = os.path.join(root, "MAILOUT", bag_name(b))
        members = bag_members(b, messages, size, rng)
        if kind == "zip":
            ma.zip_bag_python(path, members, "Benchmark bag %d for 10/300" % b)
        else:
            ma.arc_bag(path, members, "Benchmark bag %d" % b)


if __name__ == "__main__":
    main()
