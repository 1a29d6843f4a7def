"""What a generator's SendCreated hands the console's send routine, packed
with struct from the wire layouts: the 8-byte header (the stamp word, the
network time 0x10 shifted left by 2 with the message's priority bits, and
the key word), then the class's body.

    python3 generator_created_wire.py OUT

Each line: the message's name, its size, its target and its bytes in hex,
"xx" for a byte the packer leaves unwritten and for the three words of the
spawn message's heading, which the console derives from the placement.
"""

import struct
import sys

STAMP = 0x10 << 2
GENERATOR = 20
TARGET = 2
SLOT = 1          # this console's slot, the generator's owner
PAUSED = 1
RATE = 0x7FFFFFFF  # 3.0e9 saturates
NPC_KEYS = (0x02000005, 0x02000006)


def header(key, priority=0):
    return struct.pack("<II", STAMP | priority, key)


def hexed(data, unwritten=()):
    return "".join("xx" if i in unwritten else "%02x" % b for i, b in enumerate(data))


def spawn(key, health, serial, node, position):
    body = header(GENERATOR)
    body += struct.pack("<III", key, key, health)          # +0x50 key, +0x54 NetMap word, +0x58 health
    body += bytes(12)                                      # the derived heading (+0x40)
    body += struct.pack("<3f", *position)                  # +0x30 the position
    body += struct.pack("<Ii", serial, node)               # +0x5c serial, +0x60 node
    return body


def rows():
    yield "created", header(GENERATOR) + struct.pack("<I", SLOT), ()
    yield "data_0", header(GENERATOR) + struct.pack("<B", 0) + bytes(3) + struct.pack("<i", PAUSED), (9, 10, 11)
    yield "data_1", header(GENERATOR) + struct.pack("<B", 1) + bytes(3) + struct.pack("<i", RATE), (9, 10, 11)
    for i, key in enumerate(NPC_KEYS):
        yield "spawn_%d" % i, spawn(key, 150, 105 + i, 11 + i, (1.5 + i, 2.5, -3.5)), tuple(range(20, 32))


def main():
    with open(sys.argv[1], "w") as out:
        for name, data, unwritten in rows():
            out.write("%s %d %d %s\n" % (name, len(data), TARGET, hexed(data, unwritten)))


if __name__ == "__main__":
    main()
