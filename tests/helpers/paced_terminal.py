#!/usr/bin/env python3
"""Runs a program on a terminal of its own and passes what it writes on to this terminal one piece
at a time, so that a test can look at the screen after every piece, however fast the program is.

Usage: paced_terminal.py CONTROL PROGRAM [ARGUMENTS...]

The program's terminal has the size of this one. After each piece (at most 4 KiB, cut only where no
escape sequence or character is half sent) this terminal's title becomes "paced N", N counting
from 1, and the next piece waits for a line on the FIFO CONTROL. When the program has ended and
all it wrote is passed on, the title becomes "paced end", and this script ends with the program's
exit code (128 + n for signal n). A terminal shows a title only once it has shown everything sent
before it, so a test that sees "paced N" sees the screen as the program left it at that point.
"""
import fcntl
import os
import sys
import termios


def write_all(fd, data):
    while data:
        data = data[os.write(fd, data):]


def title(text):
    write_all(1, b"\x1b]2;" + text.encode() + b"\x1b\\")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    control = os.open(sys.argv[1], os.O_RDWR)  # (read-write: opening does not wait for the test)
    size = fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8)
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, size)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        os.close(master)
        os.close(control)
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        if slave > 2:
            os.close(slave)
        try:
            os.execvp(sys.argv[2], sys.argv[2:])
        finally:
            os._exit(127)
    os.close(slave)

    pieces = 0
    held = b""
    while True:
        try:
            data = os.read(master, 4096)
        except OSError:  # the program's side of the terminal is closed
            data = b""
        held += data
        # Everything before the last ESC is whole: no sequence or UTF-8 character holds an ESC.
        cut = len(held) if not data else held.rfind(b"\x1b")
        if cut > 0:
            write_all(1, held[:cut])
            held = held[cut:]
            pieces += 1
            title("paced %d" % pieces)
            line = b""
            while not line.endswith(b"\n"):
                byte = os.read(control, 1)
                if not byte:
                    break
                line += byte
        if not data:
            break
    _, status = os.waitpid(pid, 0)
    title("paced end")
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    sys.exit(os.WEXITSTATUS(status))


if __name__ == "__main__":
    main()
