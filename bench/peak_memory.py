#!/usr/bin/env python3
"""Runs a command and prints the peak memory of every process of it, the command itself and each
program it starts, one line per program: the largest peak resident set (VmHWM) among its runs,
how often it ran and the processor time of all its runs (where the time of a whole run goes).

Usage: peak_memory.py [--cwd FOLDER] [--env NAME=VALUE ...] [--quiet] -- COMMAND [ARG ...]

Every process is followed with ptrace and read from /proc just before it ends, while its memory
is still there, so each figure is that process's own and not the largest of a process and the
children it waited for (which is all that wait4 or /usr/bin/time can tell). Linux only; where
processes may not be traced (ptrace_scope), the script stops with a message and runs nothing.
"""
import argparse
import ctypes
import os
import signal
import sys

PTRACE_TRACEME = 0
PTRACE_CONT = 7
PTRACE_SETOPTIONS = 0x4200
OPTIONS = (0x02 | 0x04 | 0x08 | 0x10 | 0x40 | 0x100000)  # fork, vfork, clone, exec, exit; kill
EVENT_EXIT = 6
WALL = 0x40000000

libc = ctypes.CDLL(None, use_errno=True)
libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
libc.ptrace.restype = ctypes.c_long


def ptrace(request, pid, data=0):
    return libc.ptrace(request, pid, None, ctypes.c_void_p(data))


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """Processor time of the process so far: from schedstat in nanoseconds where the kernel keeps
    it (short runs of a few milliseconds each add up to nothing in clock ticks), else from stat."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, IndexError, ValueError):
        pass
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS  # utime and stime
    except (OSError, IndexError, ValueError):
        return 0.0


def read_status(pid):
    """The program's name, its peak in KiB and whether this task is the process itself rather
    than one of its threads (whose processor time counts for the process, but not as a run)."""
    name, peak, leader = "?", 0, True
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("Name:"):
                    name = line.split(None, 1)[1].strip()
                elif line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
                elif line.startswith("Tgid:"):
                    leader = int(line.split()[1]) == pid
    except OSError:
        pass
    return name, peak, leader


def trace(argv, cwd, env, quiet):
    """Runs argv and returns {program name: (largest peak in KiB, runs, processor seconds)}."""
    child = os.fork()
    if child == 0:
        try:
            if ptrace(PTRACE_TRACEME, 0) != 0:
                os._exit(126)
            if cwd:
                os.chdir(cwd)
            if quiet:
                null = os.open(os.devnull, os.O_WRONLY)
                os.dup2(null, 1)
            os.execvpe(argv[0], argv, env)
        finally:
            os._exit(127)
    _, status = os.waitpid(child, 0)
    if not os.WIFSTOPPED(status):
        sys.exit("%s could not be started under ptrace" % argv[0])
    ptrace(PTRACE_SETOPTIONS, child, OPTIONS)
    ptrace(PTRACE_CONT, child)
    peaks, exit_code = {}, None
    while True:
        try:
            pid, status = os.waitpid(-1, WALL)
        except ChildProcessError:
            break
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            if pid == child:
                exit_code = os.waitstatus_to_exitcode(status)
            continue
        if not os.WIFSTOPPED(status):
            continue
        stop, event = os.WSTOPSIG(status), status >> 16
        deliver = 0
        if event == EVENT_EXIT:
            name, peak, leader = read_status(pid)
            best, runs, cpu = peaks.get(name, (0, 0, 0.0))
            peaks[name] = (max(best, peak), runs + leader, cpu + cpu_seconds(pid))
        elif event == 0 and stop not in (signal.SIGSTOP, signal.SIGTRAP):
            deliver = stop  # a real signal for the process: pass it on
        ptrace(PTRACE_CONT, pid, deliver)
    return peaks, exit_code


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cwd")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--quiet", action="store_true", help="the command's output goes to null")
    parser.add_argument("--tsv", action="store_true",
                        help="lines of name, peak KiB, runs and processor seconds, tab-separated")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        sys.exit(__doc__)
    if "/" in command[0]:
        command[0] = os.path.abspath(command[0])  # before the child changes folder
    env = dict(os.environ)
    for pair in args.env:
        name, _, value = pair.partition("=")
        env[name] = value
    peaks, code = trace(command, args.cwd, env, args.quiet)
    for name, (peak, runs, cpu) in sorted(peaks.items(), key=lambda item: -item[1][0]):
        if args.tsv:
            print("%s\t%d\t%d\t%.3f" % (name, peak, runs, cpu))
        else:
            print("  %-10s %8.1f MiB peak  %5d run%s  %7.3f s processor time" % (
                name, peak / 1024.0, runs, " " if runs == 1 else "s", cpu))
    if code != 0:
        print("  the command ended with exit code %s" % code)


if __name__ == "__main__":
    main()
