#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of 80 x 25 and prints how many bytes the terminal received.

Usage: terminal_bytes.py [--plain] [--cpu] [--cwd FOLDER] [--env NAME=VALUE]... -- COMMAND [ARG...]

What the command writes to the terminal is read and counted as it comes, as a terminal would take
it; the command's exit status is the script's. With --plain the command runs with its output on
/dev/null instead (no terminal, so a plain run), through the same steps, for a fair pair.
With --cpu, standard error gets the processor time of the command and the programs it ran.
"""
import argparse
import fcntl
import os
import pty
import struct
import sys
import termios


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--cpu", action="store_true")
    parser.add_argument("--cwd")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        sys.exit(__doc__)
    env = dict(os.environ, TERM="xterm")
    for item in args.env:
        name, _, value = item.partition("=")
        env[name] = value
    if args.plain:
        pid, fd = os.fork(), -1
    else:
        pid, fd = pty.fork()
    if pid == 0:
        if args.cwd:
            os.chdir(args.cwd)
        if args.plain:
            null = os.open(os.devnull, os.O_WRONLY)
            os.dup2(null, 1)
            os.dup2(null, 2)
        os.execvpe(command[0], command, env)
    received = 0
    if fd >= 0:
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    while fd >= 0:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # the other side closed: the command has ended
            break
        if not chunk:
            break
        received += len(chunk)
    _, status, usage = os.wait4(pid, 0)
    print(received)
    if args.cpu:
        print("processor time %.3f s" % (usage.ru_utime + usage.ru_stime), file=sys.stderr)
    sys.exit(os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else 0)


if __name__ == "__main__":
    main()
