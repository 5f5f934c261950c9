"""Pieces of a mail area shared by the sample area and the benchmark areas.

A mail area is a BBS drive root: the host's files under GT (this system is net 10 node 201) and
the outgoing bags under MAILOUT. Bags are made by the tools a sysop's peers use: Info-ZIP zip,
Python's zipfile and Debian's arc.
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile

OWN = "10/201"


def dos_text(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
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


def write_host(root):
    """The host directory GT with its schedule, configuration, sysop and message base, and an
    empty MAILOUT."""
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
        OWN,
        "Pat Sysop",
    ]))
    write(os.path.join(gt, "MSGS", "MESSAGE.CTL"), message_control_record(1))
    write(os.path.join(gt, "MSGS", "GTMSGS", "00001.MES"),
          dos_text(["SOM0", "Welcome to the sample host."]))
    os.makedirs(os.path.join(root, "MAILOUT"), exist_ok=True)


def message(sender, to, body, route=None, origin="Sample Host (10/201)"):
    """A message file: the two header lines, the body, the route line (when given) and the origin
    line."""
    lines = ["FROM: " + sender, "  TO: " + to, ""] + list(body)
    if route is not None:
        lines.append("  Route: " + route)
    lines.append(".ORIGIN: " + origin)
    return dos_text(lines)


def encrypted(size=600, seed=41):
    """A message whose first lines are not readable headers: the scanner leaves it alone."""
    return bytes((i * 73 + seed) % 256 for i in range(size))


def _members_folder(members):
    folder = tempfile.mkdtemp(prefix="mail-area-")
    for name, data in members.items():
        write(os.path.join(folder, name), data)
    return folder


def zip_bag_infozip(path, members, comment):
    """A ZIP bag made by Info-ZIP zip, the comment given with -z on standard input."""
    folder = _members_folder(members)
    try:
        target = os.path.abspath(path)
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", "-q", "-X", "-z", target] + sorted(members), cwd=folder,
                       input=comment.encode("cp437") + b"\n", check=True)
    finally:
        shutil.rmtree(folder)


def zip_bag_python(path, members, comment):
    """A ZIP bag made by Python's zipfile, deflated, with an archive comment."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(members):
            z.writestr(zipfile.ZipInfo(name, date_time=(2026, 12, 20, 14, 3, 0)), members[name],
                       compress_type=zipfile.ZIP_DEFLATED)
        z.comment = comment.encode("cp437")


def arc_crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def arc_comment_trailer(archive_size, comment):
    """The trailer after an ARC archive's end marker that holds its comment (at most 32 bytes):
    the comment field, an 8-byte descriptor, the signature 50 4B AA 55 and the descriptor's
    offset. Other ARC readers stop at the end marker and never see it."""
    text = comment.encode("cp437")[:32]
    offset = archive_size + 32
    descriptor = struct.pack("<HBBHH", 8, 1, len(text), arc_crc16(text), 0)
    return text.ljust(32, b"\0") + descriptor + b"\x50\x4b\xaa\x55" + struct.pack("<I", offset)


def arc_bag(path, members, comment=None):
    """An ARC bag made by Debian's arc (crunched members), with the comment trailer appended."""
    folder = _members_folder(members)
    try:
        target = os.path.abspath(path)
        if os.path.exists(target):
            os.remove(target)
        # arc asks on its terminal when in doubt and loops at the end of its input: never let it.
        subprocess.run(["arc", "a", target] + sorted(members), cwd=folder, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=60)
        os.chmod(target, 0o644)
    finally:
        shutil.rmtree(folder)
    if comment:
        size = os.path.getsize(path)
        with open(path, "ab") as f:
            f.write(arc_comment_trailer(size, comment))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()
