#!/usr/bin/env python3
"""Writes a sample mail area: a BBS drive root with the host's files under GT and a MAILOUT folder.

Usage: make_sample_area.py FOLDER

The host is net 10 node 201. GT.CNF names the message base (GT\\MSGS) and the folder of SYSOP.BBS.
"""
import os
import struct
import sys


def dos_text(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def message_control_record(number):
    """One 128-byte record of the message index, describing message `number`."""
    rec = bytearray(128)
    struct.pack_into("<H", rec, 1, number)
    rec[3:3 + 12] = b"Sample Host\0"
    rec[34:34 + 6] = b"Sysop\0"
    rec[65:65 + 8] = b"Welcome\0"
    rec[96:96 + 9] = b"12-20-126"  # the byte after it, at 105, stays 0
    rec[107:107 + 6] = b"14:03\0"
    rec[118] = 1
    return bytes(rec)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    gt = os.path.join(root, "GT")
    write(os.path.join(gt, "SCHEDULE.BBS"), dos_text([
        "; Mail schedule of the sample host",
        "NAME=Sample Host",
        "NET=10",
        "NODE=201",
        "HUB=10/100",
    ]))
    write(os.path.join(gt, "GT.CNF"), dos_text([
        "SM=C:\\GT\\MSGS\\",
        "BB=C:\\GT\\",
    ]))
    write(os.path.join(gt, "SYSOP.BBS"), dos_text([
        "Sample Host BBS",
        "10/201",
        "Pat Sysop",
    ]))
    write(os.path.join(gt, "MSGS", "MESSAGE.CTL"), message_control_record(1))
    write(os.path.join(gt, "MSGS", "GTMSGS", "00001.MES"),
          dos_text(["SOM0", "Welcome to the sample host."]))
    os.makedirs(os.path.join(root, "MAILOUT"), exist_ok=True)


if __name__ == "__main__":
    main()
