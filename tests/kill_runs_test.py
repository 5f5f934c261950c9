#!/usr/bin/env python3
"""Kills real runs of quillfen at random moments and checks what the next run leaves.

Usage: kill_runs_test.py [--arc] QUILLFEN [KILLS] [SEED]
       (with KILL_AREAS_IN=FOLDER, the mail areas are made under FOLDER)

For each moment a fresh mail area (top-level bags, a gathering bag with an inner gathering bag,
looping bags at every level) is run over by quillfen, which is killed with SIGKILL together with
the archiver it may be running, as a power cut would stop them. Then a normal run finishes the
work. Every message must then be there exactly once, in a sound archive, in \\MAILOUT or in
\\MAILOUT\\LOOPING; every message still in circulation must carry an up-to-date route; no looping
message may be left in circulation. The bags are ZIP archives, read with Python's zipfile, or with
--arc ARC archives made by Debian's arc and read with nomarch.
"""
import io
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

LOOP = "10/100m9 10/201m10 10/{node}m11 10/201"


def message(ident, route):
    text = "FROM: Anna\r\n  TO: Ben\r\nMessage {}\r\n".format(ident)
    if route is not None:
        text += "  Route: {}\r\n".format(route)
    return (text + ".ORIGIN: Hill BBS\r\n").encode("cp437")


def zip_of(members, comment=b""):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            z.writestr(name, data)
        z.comment = comment
    return out.getvalue()


# Whether the bags are ARC archives (made by Debian's arc, read by nomarch) instead of ZIP.
ARC = False


def arc_of(members):
    with tempfile.TemporaryDirectory() as folder:
        for name, data in members:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        subprocess.run(["arc", "a", "BAG.ARC"] + [name for name, _ in members], cwd=folder,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=60)
        with open(os.path.join(folder, "BAG.ARC"), "rb") as f:
            return f.read()


def archive_of(members, comment=b""):
    return arc_of(members) if ARC else zip_of(members, comment)


def arc_members(data):
    """The members of an ARC archive's bytes, as (name, bytes), or a string saying what is wrong."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "IN.ARC")
        with open(path, "wb") as f:
            f.write(data)
        tested = subprocess.run(["nomarch", "-U", "-t", path], capture_output=True)
        lines = tested.stdout.decode("latin-1").splitlines()
        if tested.returncode != 0 or any(not line.endswith("\tok") for line in lines):
            return "not a sound ARC archive ({!r})".format(tested.stdout + tested.stderr)
        members = []
        for line in lines:
            name = line.split("\t")[0]
            members.append((name, subprocess.run(["nomarch", "-U", "-p", path, name],
                                                 capture_output=True, check=True).stdout))
        return members


def zip_members(data):
    """The members of a ZIP archive's bytes, as (name, bytes), or a string saying what is wrong."""
    try:
        z = zipfile.ZipFile(io.BytesIO(data))
        bad = z.testzip()
    except (zipfile.BadZipFile, EOFError, OSError) as e:
        return "not a sound ZIP archive ({})".format(e)
    if bad is not None:
        return "member {} is damaged".format(bad)
    return [(name, z.read(name)) for name in z.namelist()]


def bag(name, node, loops_at=None, count=3):
    """A bag of `count` messages; the one at `loops_at` (if any) has a looping route."""
    members, looping = [], set()
    for n in range(1, count + 1):
        ident = "{}-{}".format(name, n)
        if n == loops_at:
            route = LOOP.format(node=node)
            looping.add(ident)
        else:
            route = "10/100m9 10/201" if n % 2 else None
        members.append(("M{:07d}.010".format(n), message(ident, route)))
    return archive_of(members, b"Bag " + name.encode()), looping


def write_area(root):
    """Writes the mail area; returns the ids of every message and of the looping ones."""
    os.makedirs(os.path.join(root, "GT"))
    os.makedirs(os.path.join(root, "MAILOUT"))
    with open(os.path.join(root, "GT", "SCHEDULE.BBS"), "wb") as f:
        f.write(b"NET=10\r\nNODE=201\r\n")
    looping = set()

    def take(made):
        looping.update(made[1])
        return made[0]

    inner_gathering = archive_of([
        ("B0000404.010", take(bag("B0000404.010", 400, loops_at=1, count=2))),
        ("B0000405.010", take(bag("B0000405.010", 400))),
    ])
    gathering = archive_of([
        ("B0000401.010", take(bag("B0000401.010", 400))),
        ("B0000402.010", take(bag("B0000402.010", 400, loops_at=2))),
        ("G0000403.010", inner_gathering),
        ("B0000406.010", take(bag("B0000406.010", 400))),
    ])
    files = {"G0000400.010": gathering}
    for name, node, loops_at in [("B0000300.010", 300, None), ("B0000301.010", 301, 2),
                                 ("B0000302.010", 302, None), ("B0000303.010", 303, 1),
                                 ("B0000304.010", 304, None)]:
        files[name] = take(bag(name, node, loops_at))
    for name, data in files.items():
        with open(os.path.join(root, "MAILOUT", name), "wb") as f:
            f.write(data)
    return looping


def messages_in(data, where, found, problems, dest):
    """Collects the messages of an archive's bytes (ARC or ZIP), nested bags included."""
    members = arc_members(data) if data[:1] == b"\x1a" else zip_members(data)
    if isinstance(members, str):
        problems.append("{}: {}".format(where, members))
        return
    for name, inner in members:
        if name[0] in "BG":
            messages_in(inner, where + "/" + name, found, problems, dest)
        elif name[0] == "M":
            text = inner.decode("cp437")
            ident = re.search(r"Message (\S+)", text).group(1)
            route = re.search(r"  Route: (.*)\r\n", text)
            found.setdefault(ident, []).append((where, route.group(1) if route else "", dest))


def check(root, looping, expected):
    problems, found = [], {}
    mailout = os.path.join(root, "MAILOUT")
    if os.path.exists(os.path.join(mailout, "H")):
        problems.append("the work directory is still there")
    for folder in (mailout, os.path.join(mailout, "LOOPING")):
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            # An archiver's temporary of a killed run is no DOS name: neither the BBS nor the
            # next run sees it (the archiver removes it when it next writes there).
            if os.path.isdir(path) or name.startswith("."):
                continue
            with open(path, "rb") as f:
                data = f.read()
            where = os.path.relpath(path, mailout)
            dest = None if folder != mailout else int(name[5:8])
            messages_in(data, where, found, problems, dest)
    for ident in sorted(expected):
        places = found.get(ident, [])
        if len(places) != 1:
            problems.append("message {} found {} times: {}".format(ident, len(places), places))
            continue
        where, route, dest = places[0]
        in_circulation = not where.startswith("LOOPING")
        if ident in looping and in_circulation:
            problems.append("looping message {} still in circulation in {}".format(ident, where))
        if in_circulation and not re.search(r"10/201\S* 10/{}$".format(dest), route):
            problems.append("message {} in {} has the route {!r}".format(ident, where, route))
    for ident in found:
        if ident not in expected:
            problems.append("unknown message {}".format(ident))
    return problems


def session_processes(session):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/{}/stat".format(entry)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == session and fields[0] != "Z":
                pids.append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    return pids


def run(quillfen, root, kill_after=None):
    env = dict(os.environ, GTPATH="C:\\GT", TZ="UTC")
    proc = subprocess.Popen([quillfen, "/NOMSG"], cwd=root, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    if kill_after is None:
        return proc.wait()
    time.sleep(kill_after)
    kill_session(proc.pid)
    proc.wait()
    return None


def kill_session(session):
    """Everything the run started goes down with it, as in a power cut."""
    while True:
        pids = session_processes(session)
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        time.sleep(0.005)


def arguments(default_count):
    """[--arc] QUILLFEN [COUNT] [SEED] of the command line: the program, the count and the seed."""
    global ARC
    args = sys.argv[1:]
    if "--arc" in args:
        args.remove("--arc")
        ARC = True
    count = int(args[1]) if len(args) > 1 else default_count
    seed = int(args[2]) if len(args) > 2 else int(time.time())
    return os.path.abspath(args[0]), count, seed


def run_span(quillfen, work):
    """How long a whole run takes here: the moments are spread over it."""
    root = os.path.join(work, "timing")
    write_area(root)
    started = time.monotonic()
    if run(quillfen, root) != 0:
        sys.exit("an uninterrupted run failed")
    return time.monotonic() - started


def fresh_area(root):
    """Writes the mail area; returns the ids of its looping messages and of all its messages."""
    looping = write_area(root)
    probe = {}
    messages_in_area(root, probe)
    return looping, set(probe)


def judge(root, looping, expected, code, moment, failures, more=()):
    """Checks the area after the run that followed a killed one (which ended with `code`): a
    failure is added to `failures`, a sound area is removed."""
    problems = check(root, looping, expected) + list(more)
    if code != 0:
        problems.append("the run after the killed one ended with {}".format(code))
    if problems:
        failures.append("killed {}:\n  ".format(moment) + "\n  ".join(problems))
    else:
        shutil.rmtree(root)


def main():
    quillfen, kills, seed = arguments(40)
    rng = random.Random(seed)
    # The mail areas go into KILL_AREAS_IN where it is set (another file system), the archives
    # are made in the usual temporary folder.
    work = tempfile.mkdtemp(prefix="quillfen-kill-", dir=os.environ.get("KILL_AREAS_IN"))
    try:
        span = run_span(quillfen, work)
        failures = []
        for n in range(kills):
            root = os.path.join(work, "area{}".format(n))
            looping, expected = fresh_area(root)
            moment = rng.uniform(0, span)
            run(quillfen, root, kill_after=moment)
            code = run(quillfen, root)
            judge(root, looping, expected, code, "after {:.3f} s".format(moment), failures)
        print("{} runs killed over {:.2f} s (seed {}), {} left something wrong".format(
            kills, span, seed, len(failures)))
        for failure in failures:
            print(failure)
        sys.exit(1 if failures else 0)
    finally:
        if not os.environ.get("KEEP_KILL_AREAS"):
            shutil.rmtree(work, ignore_errors=True)


def messages_in_area(root, found):
    mailout = os.path.join(root, "MAILOUT")
    for name in os.listdir(mailout):
        with open(os.path.join(mailout, name), "rb") as f:
            messages_in(f.read(), name, found, [], None)


if __name__ == "__main__":
    main()
