#!/usr/bin/env python3
"""A mailer writes beside quillfen while its runs go on, again and again, killed at random moments.

Usage: soak_test.py QUILLFEN [SECONDS] [SEED]   (or QF_SOAK_SECONDS, QF_SOAK_SEED)

For SECONDS (default 120; the environment variable QF_SOAK_SECONDS makes it longer on demand) a
mailer writes into a mail area with a host message base: new ZIP and ARC bags (through a temporary
and a rename, or in place, piece by piece), messages added to its bags (with Info-ZIP, through a
temporary and a rename; with Python's zipfile, in place; ARC bags with Debian's arc, and in place),
new gathering bags and inner bags added to them (Info-ZIP), and now and then looping mail (a new
bag, or a new gathering bag holding a looping bag). Meanwhile quillfen runs back to back; a run is
let be, killed with SIGKILL together with everything it started, or sent SIGTERM, at a random
moment. The mailer never adds to a bag of looping mail: a read-modify-rename of a bag that the run
has just trapped would put it back, which no run could help. Nor can a run help a mailer that adds
to a bag in place, taking no lock, while a repack renames its rewrite over that bag: the message
goes into the file that was replaced. The mailer looks, after each such add, whether the bag's name
still stands for the file it wrote into; if not, that message is not counted as sent.

Then the mailer stops and clean runs follow. Every message the mailer wrote must be there exactly
once, in a sound archive, routed while in circulation; every looping message in LOOPING; every
bag in LOOPING with exactly one report; nothing of a run left over (work folders, the trap note);
and no clean run may write a line on standard error or end with another code than 0.

The seed is printed; given again, the mailer and the kills make the same choices (the timing of
the runs still differs). The figures printed: runs, kills, bags and messages written, lines the
runs wrote on standard error while the mailer wrote (by kind).
"""
import collections
import io
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kill_runs_test import LOOP, arc_of, check, kill_session, message, zip_of  # noqa: E402
from trap_kill_test import reports_problems, write_message_base  # noqa: E402


class Mailer:
    """Writes bags into MAILOUT at random, and keeps the ids of what it wrote."""

    def __init__(self, root, rng):
        self.mailout = os.path.join(root, "MAILOUT")
        self.scratch = tempfile.mkdtemp(prefix="mailer-", dir=root)
        self.rng = rng
        self.messages, self.looping = set(), set()
        self.unsure = set()   # messages added in place into a bag that was replaced meanwhile
        self.bags = []        # (name, "zip" | "arc") of bags of its own it may add to
        self.gathering = []   # names of gathering bags it may add to
        self.sequence = 0
        self.used = set()
        self.counts = collections.Counter()
        self.stop = threading.Event()

    def name(self, initial, node):
        """A bag name of its own, never used before: the runs walk B0*.* and G0*.*, and the
        destination is in the last three digits."""
        while True:
            self.sequence += 1
            name = "{}0{:03d}{:03d}.010".format(initial, self.sequence % 1000, node)
            if name not in self.used:
                self.used.add(name)
                return name

    def new_message(self, loops=False, node=300):
        ident = "s{}".format(len(self.messages) + 1)
        self.messages.add(ident)
        if loops:
            self.looping.add(ident)
        route = LOOP.format(node=node) if loops else self.rng.choice([None, "10/100m9 10/201"])
        return "M{:07d}.010".format(len(self.messages)), message(ident, route)

    def place(self, name, data, in_place):
        """Puts a new bag in MAILOUT: whole through a rename, or written where it stands in pieces."""
        path = os.path.join(self.mailout, name)
        if in_place:
            with open(path, "wb") as f:
                half = len(data) // 2
                f.write(data[:half])
                f.flush()
                time.sleep(self.rng.uniform(0, 0.02))
                f.write(data[half:])
        else:
            temporary = os.path.join(self.mailout, ".mailer-" + name)
            with open(temporary, "wb") as f:
                f.write(data)
            os.rename(temporary, path)

    def new_bag(self, kind, loops=False):
        node = self.rng.randint(300, 399)
        name = self.name("B", node)
        members = [self.new_message(loops and n == 0, node) for n in range(self.rng.randint(1, 3))]
        data = arc_of(members) if kind == "arc" else zip_of(members, b"Bag " + name.encode())
        self.place(name, data, in_place=not loops and self.rng.random() < 0.3)
        if not loops:
            self.bags.append((name, kind))
        self.counts["bags"] += 1

    def new_gathering_bag(self, loops=False):
        node = self.rng.randint(400, 499)
        name = self.name("G", node)
        inner = []
        for n in range(self.rng.randint(1, 2)):
            members = [self.new_message(loops and n == 0 and m == 0, node) for m in range(2)]
            inner.append((self.name("B", node), zip_of(members, b"inner")))
        self.place(name, zip_of(inner, b"Gathering " + name.encode()), in_place=False)
        if not loops:
            self.gathering.append(name)
        self.counts["gathering bags"] += 1

    def file_of(self, member_name, data):
        path = os.path.join(self.scratch, member_name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def add_to_bag(self):
        name, kind = self.rng.choice(self.bags)
        path = os.path.join(self.mailout, name)
        if not os.path.exists(path):
            return
        member_name, data = self.new_message()
        way = self.rng.choice(["rename", "in place"])
        if kind == "zip" and way == "rename":
            made = subprocess.run(["zip", "-qj", path, self.file_of(member_name, data)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if made.returncode != 0:
                return self.lost_write(member_name, data)
        elif kind == "zip":
            try:
                with open(path, "r+b") as f:
                    with zipfile.ZipFile(f, "a", zipfile.ZIP_DEFLATED) as z:
                        z.writestr(member_name, data)
                    written = os.fstat(f.fileno())
            except (zipfile.BadZipFile, OSError):
                self.lost_write(member_name, data)
                return
            if self.replaced_meanwhile(path, written):
                return self.written_into_a_replaced_bag(member_name, data)
        elif way == "rename":
            self.file_of(member_name, data)
            made = subprocess.run(["arc", "a", path, member_name], cwd=self.scratch,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if made.returncode != 0:
                return self.lost_write(member_name, data)
        else:
            # In place as an ARC writer does it: the new member over the end mark, and a new mark.
            member = arc_of([(member_name, data)])[:-2]
            with open(path, "r+b") as f:
                f.seek(0, os.SEEK_END)
                size = f.tell()
                f.seek(size - 2)
                if size < 2 or f.read(2) != b"\x1a\x00":
                    return self.lost_write(member_name, data)
                f.seek(size - 2)
                f.write(member + b"\x1a\x00")
                written = os.fstat(f.fileno())
            if self.replaced_meanwhile(path, written):
                return self.written_into_a_replaced_bag(member_name, data)
        self.counts["messages added ({}, {})".format(kind, way)] += 1

    @staticmethod
    def replaced_meanwhile(path, written):
        """Whether the bag's name no longer stands for the file the mailer wrote into in place."""
        try:
            now = os.stat(path)
        except FileNotFoundError:
            return True
        return (now.st_dev, now.st_ino) != (written.st_dev, written.st_ino)

    def written_into_a_replaced_bag(self, member_name, data):
        """A message added in place while a repack renamed its rewrite over the bag went into the
        file that was replaced: no program can help a writer that takes no lock, so it is not
        counted as sent (nor as unknown, should it be found after all)."""
        ident = re.search(rb"Message (\S+)", data).group(1).decode()
        self.messages.discard(ident)
        self.unsure.add(ident)
        self.counts["adds into a bag replaced meanwhile"] += 1

    def lost_write(self, member_name, data):
        """A write the mailer could not make (the bag was being rewritten): its message is not sent."""
        ident = re.search(rb"Message (\S+)", data).group(1).decode()
        self.messages.discard(ident)
        self.counts["adds not made"] += 1

    def add_to_gathering_bag(self):
        name = self.rng.choice(self.gathering)
        path = os.path.join(self.mailout, name)
        if not os.path.exists(path):
            return
        node = int(name[5:8])
        inner = self.name("B", node)
        data = zip_of([self.new_message(node=node) for _ in range(2)], b"late inner")
        made = subprocess.run(["zip", "-qj", path, self.file_of(inner, data)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if made.returncode != 0:
            for ident in re.findall(rb"Message (\S+)", data):
                self.messages.discard(ident.decode())
            self.counts["adds not made"] += 1
            return
        self.counts["inner bags added"] += 1

    def write_once(self):
        choice = self.rng.random()
        if choice < 0.2 or not self.bags:
            self.new_bag("zip")
        elif choice < 0.3:
            self.new_bag("arc")
        elif choice < 0.6:
            self.add_to_bag()
        elif choice < 0.68 or not self.gathering:
            self.new_gathering_bag()
        elif choice < 0.85:
            self.add_to_gathering_bag()
        elif choice < 0.93:
            self.new_bag(self.rng.choice(["zip", "arc"]), loops=True)
        else:
            self.new_gathering_bag(loops=True)

    def run(self):
        while not self.stop.is_set():
            self.write_once()
            time.sleep(self.rng.uniform(0.02, 0.15))


def start(quillfen, root, errors):
    env = dict(os.environ, GTPATH="C:\\GT", TZ="UTC")
    return subprocess.Popen([quillfen], cwd=root, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)


def one_run(quillfen, root, rng, span, figures):
    """A run beside the mailer: let be, killed, or stopped at a moment within `span` seconds. Its
    lines on standard error are counted. Returns how long a run let be took, else None."""
    with tempfile.TemporaryFile() as errors:
        began = time.monotonic()
        proc = start(quillfen, root, errors)
        fate = rng.choices(["whole", "SIGKILL", "SIGTERM"], [5, 3, 2])[0]
        if fate != "whole":
            time.sleep(rng.uniform(0, span))
            if fate == "SIGKILL":
                kill_session(proc.pid)
            else:
                try:
                    os.kill(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        try:
            code = proc.wait(timeout=300)
        except subprocess.TimeoutExpired:
            code = None
        kill_session(proc.pid)
        proc.wait()
        figures["runs " + fate] += 1
        if code is None:
            figures["runs that hung"] += 1
        errors.seek(0)
        for line in errors.read().decode("utf-8", "replace").splitlines():
            # The kind of line: what follows the last "): " (the bag's paths), digits taken out.
            kind = re.sub(r"\d+", "N", line.rsplit("): ", 1)[-1])
            figures["line: " + kind[:90]] += 1
    return time.monotonic() - began if fate == "whole" else None


def clean_run(quillfen, root, problems):
    with tempfile.TemporaryFile() as errors:
        proc = start(quillfen, root, errors)
        code = proc.wait(timeout=600)
        kill_session(proc.pid)
        errors.seek(0)
        text = errors.read().decode("utf-8", "replace")
    if code != 0:
        problems.append("a clean run ended with {}".format(code))
    if text:
        problems.append("a clean run wrote on standard error:\n    " + text.replace("\n", "\n    "))


def left_over(root):
    """What a run left that should not stand once clean runs are done."""
    found = []
    for folder, subfolders, files in os.walk(os.path.join(root, "MAILOUT")):
        for name in subfolders:
            if name.upper() in ("H", "TRAP"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
        for name in files:
            if name.startswith(".") and not name.startswith(".mailer-"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    if os.path.exists(os.path.join(root, "GT", "QUILLFEN.TRP")):
        found.append("GT/QUILLFEN.TRP")
    return found


def main():
    args = sys.argv[1:]
    quillfen = os.path.abspath(args[0])
    seconds = float(os.environ.get("QF_SOAK_SECONDS") or (args[1] if len(args) > 1 else 120))
    seed = int(os.environ.get("QF_SOAK_SEED") or (args[2] if len(args) > 2 else time.time()))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="quillfen-soak-")
    try:
        root = os.path.join(work, "area")
        os.makedirs(os.path.join(root, "GT"))
        os.makedirs(os.path.join(root, "MAILOUT"))
        with open(os.path.join(root, "GT", "SCHEDULE.BBS"), "wb") as f:
            f.write(b"NET=10\r\nNODE=201\r\n")
        write_message_base(root)
        mailer = Mailer(root, random.Random(rng.random()))
        writer = threading.Thread(target=mailer.run)
        figures = collections.Counter()
        started = time.monotonic()
        writer.start()
        try:
            span = 1.0
            while time.monotonic() - started < seconds:
                took = one_run(quillfen, root, rng, span, figures)
                span = took or span
        finally:
            mailer.stop.set()
            writer.join()
        problems = []
        for _ in range(3):
            clean_run(quillfen, root, problems)
        problems += [p for p in check(root, mailer.looping, mailer.messages)
                     if p not in ["unknown message " + ident for ident in mailer.unsure]]
        problems += reports_problems(root)[0]
        problems += ["left over: " + name for name in left_over(root)]
        print("soak of {:.0f} s (seed {}): {} messages ({} looping) in {}; {}".format(
            time.monotonic() - started, seed, len(mailer.messages), len(mailer.looping),
            dict(mailer.counts), ", ".join("{} {}".format(v, k) for k, v in sorted(figures.items()))))
        for problem in problems:
            print(problem)
        if problems and not os.environ.get("KEEP_SOAK_AREA"):
            print("(KEEP_SOAK_AREA=1 keeps the area)")
        sys.exit(1 if problems else 0)
    finally:
        if not os.environ.get("KEEP_SOAK_AREA"):
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
