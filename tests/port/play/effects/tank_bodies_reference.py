"""Writes LAN tank message bodies with struct, from the message layout alone.

Usage: tank_bodies_reference.py <folder>

Writes create_<A><B>.bin for each combination of the tread flag A and the
turret flag B (tank 0x01020304, auto-target off, treads 11 / -1 / 12 / 3,
turret 21 22 23, -10.0 45.0 -90.0 90.0 1.5 0.25 5.0 and weapon 7), and
update.bin (subtype 7, word 0x01020304, value -2.5).
"""
import os
import struct
import sys


def create_body(a, b):
    body = struct.pack("<IBBB", 0x01020304, a, b, 0)
    if a:
        body += struct.pack("<IiIi", 11, -1, 12, 3)
    if b:
        body += struct.pack("<III7fi", 21, 22, 23, -10.0, 45.0, -90.0, 90.0, 1.5, 0.25, 5.0, 7)
    assert len(body) == 7 + 16 * a + 44 * b
    return body


def main():
    folder = sys.argv[1]
    for a in (0, 1):
        for b in (0, 1):
            with open(os.path.join(folder, "create_%d%d.bin" % (a, b)), "wb") as out:
                out.write(create_body(a, b))
    with open(os.path.join(folder, "update.bin"), "wb") as out:
        out.write(struct.pack("<BIf", 7, 0x01020304, -2.5))


if __name__ == "__main__":
    main()
