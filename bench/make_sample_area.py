#!/usr/bin/env python3
"""Writes the sample mail area: a BBS drive root with the host's files under GT and real bags in
MAILOUT, one for every thing a run can meet.

Usage: make_sample_area.py FOLDER

The host is net 10 node 201. GT.CNF names the message base (GT\\MSGS) and the folder of
SYSOP.BBS. In MAILOUT:

  G0000400.010  ZIP gathering bag for 10/400 (Info-ZIP, with a comment), holding
                B0006400.010 (ZIP), B0007400.010 (ARC), B0008400.010 (ZIP, looping) and the
                inner gathering bag G0001400.010 (Python zipfile) with B0009400.010 (ZIP)
  B0001300.010  ZIP bag for 10/300 from Info-ZIP with a comment: started, updated, leaving routes
  B0002300.010  ZIP bag from Python's zipfile with a comment: gaps, changed, an encrypted message
  B0003300.010  ARC bag from Debian's arc with a comment: updated, started
  B0004300.010  ZIP bag whose second message loops: it goes to \\MAILOUT\\LOOPING
  B0000023.E05  an unconsolidated bag (destination unknown), left alone
  B0005300.010  a corrupted bag, reported and left alone
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mail_area as ma  # noqa: E402

BODY = ["Hello from the sample area.", "This message travels in a bag."]


def msg(sender, route=None):
    return ma.message(sender, "All", BODY, route)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    ma.write_host(root)
    mailout = os.path.join(root, "MAILOUT")

    def bag(name):
        return os.path.join(mailout, name)

    # Bags for 10/300: every route outcome between them.
    ma.zip_bag_infozip(bag("B0001300.010"), {
        "M0001201.010": msg("Pat Sysop"),                                      # Started
        "M0001100.010": msg("Ann Hill", "10/100m9 10/201"),                    # Updated
        "M0002100.010": msg("Ann Hill", "10/100m9 10/201m10 10/300"),          # Leaving
    }, "Netmail for 10/300, packed by Info-ZIP")
    ma.zip_bag_python(bag("B0002300.010"), {
        "M0001150.010": msg("Bo Lake", "10/150m9 10/400"),                     # Updated (gaps)
        "M0002150.010": msg("Bo Lake", "10/150m9 10/201m10 10/400"),           # Changed
        "M0003150.010": ma.encrypted(),                                        # encrypted
    }, "Echomail for 10/300 | <zipfile> 100%")
    ma.arc_bag(bag("B0003300.010"), {
        "M0001160.010": msg("Cy Moor", "10/160m8 10/201"),                     # Updated
        "M0004201.010": msg("Pat Sysop"),                                      # Started
    }, "ARC netmail for 10/300")
    ma.zip_bag_infozip(bag("B0004300.010"), {
        "M0001170.010": msg("Di Fell", "10/170m9 10/201"),                     # Updated
        "M0002170.010": msg("Di Fell", "10/170m9 10/201m10 10/300m11 10/201"),  # Looping
        "M0003170.010": msg("Di Fell", "10/170m9 10/201"),                     # never reached
    }, "Looping mail for 10/300")
    ma.zip_bag_infozip(bag("B0000023.E05"), {
        "M0001201.E05": msg("Pat Sysop"),
    }, "Mail for a system of no known net")
    ma.write(bag("B0005300.010"), b"This bag was cut short on its way here.\r\n" * 8)

    # A gathering bag for 10/400 with an inner gathering bag, an ARC bag and a looping bag.
    inner = {}
    work = tempfile.mkdtemp(prefix="gathering-")
    ma.zip_bag_infozip(os.path.join(work, "B0006400.010"), {
        "M0005201.010": msg("Pat Sysop"),                                      # Started
        "M0001190.010": msg("Ed Ness", "10/190m7 10/201"),                     # Updated
    }, "Netmail for 10/400")
    ma.arc_bag(os.path.join(work, "B0007400.010"), {
        "M0002190.010": msg("Ed Ness", "10/190m7 10/350"),                     # Updated (gaps)
    }, "ARC mail for 10/400")
    ma.zip_bag_infozip(os.path.join(work, "B0008400.010"), {
        "M0001180.010": msg("Flo Rigg", "10/180m9 10/201m10 10/400m11 10/201"),  # Looping
    }, "Looping mail for 10/400")
    ma.zip_bag_python(os.path.join(work, "B0009400.010"), {
        "M0003190.010": msg("Ed Ness", "10/190m7 10/201m8 10/400"),            # Leaving
    }, "Echomail for 10/400")
    ma.zip_bag_python(os.path.join(work, "G0001400.010"), {
        "B0009400.010": ma.read_bytes(os.path.join(work, "B0009400.010")),
    }, "Inner gathering bag for 10/400")
    for name in ("B0006400.010", "B0007400.010", "B0008400.010", "G0001400.010"):
        inner[name] = ma.read_bytes(os.path.join(work, name))
    ma.zip_bag_infozip(bag("G0000400.010"), inner, "Gathering bag for 10/400")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
