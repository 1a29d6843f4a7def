"""A hostile peer's generic cNetMsg records, packed with struct.

Writes the records one after another, each as a little-endian u16 length and
the message: the stamp word, the target key, the body length (u16), the inner
ID (i16) and the body. The peer creates a tank under an ID the level already
has (object 4): a second creation of that ID. It orders the tank about, then
sends weather and a quick chat that must still apply.
"""
import struct
import sys


def generic(inner_id, target, body):
    return struct.pack("<IIHh", 0x107, target, len(body), inner_id) + body


def main():
    out = sys.argv[1]
    tank_create = struct.pack("<IBBB", 4, 0, 0, 1)
    tank_update = struct.pack("<BIf", 1, 0, 2.5)
    records = [
        generic(24, 40, tank_create),
        generic(25, 4, tank_update),
        generic(12, 0, struct.pack("<I", 3)),
        generic(27, 0x01000001, struct.pack("<II", 2, 1)),
    ]
    with open(out, "wb") as f:
        for record in records:
            f.write(struct.pack("<H", len(record)) + record)


if __name__ == "__main__":
    main()
