"""The NPC copy message as the owner's console builds it (784 bytes: the
message base, the NPC's key at +0x24 and the 736-byte AI state at +0x30) and
as it travels (752 bytes: the 8-byte header {network time << 2 | priority
bits, target key}, the NPC's key at +8 and, from +16, the fields of the AI
state that the console's copy carries; the bytes between them stay as the
cleared buffer held them), written with struct from the layouts.

    python3 npc_copy_wire.py TIME KEY PAYLOAD OUT
"""

import struct
import sys

# The fields of the AI state the wire carries, as [first, last] bytes: the AI
# record, its mode vector and team word, the perception words and flags, the
# path follower, the route buffer, the target's identity, and in each of the
# four perception entries its identity words, position, flag and tail.
CARRIED = [
    (0, 151), (160, 225), (228, 231),
    (240, 255), (256, 259),
    (272, 305),
    (320, 416),
    (432, 459),
    (464, 467),
]
for entry in (480, 544, 608, 672):
    CARRIED += [(entry, entry + 11), (entry + 16, entry + 32), (entry + 36, entry + 60)]


def message(key, payload):
    base = struct.pack(
        "<IIIIIIIIB3xI8x",
        0x004DE110,  # the copy message's class
        0x0051EE58,  # its descriptor
        0, 0, 0, 0,  # no network time outside a ready game
        0,           # priority
        64,          # +0x1c
        5,           # routing byte
        key,
    )
    assert len(base) == 0x30
    return base + payload


def wire(time, key, payload):
    record = bytearray(736)
    for first, last in CARRIED:
        record[first:last + 1] = payload[first:last + 1]
    return struct.pack("<III4x", (time << 2) & 0xFFFFFFFF, key, key) + bytes(record)


def main():
    time, key = int(sys.argv[1]), int(sys.argv[2], 16)
    payload = open(sys.argv[3], "rb").read()
    if len(payload) != 736:
        raise SystemExit("an AI state is 736 bytes, not %d" % len(payload))
    built, sent = message(key, payload), wire(time, key, payload)
    assert len(built) == 784 and len(sent) == 752
    with open(sys.argv[4], "w", encoding="ascii") as out:
        out.write("message %s\n" % built.hex())
        out.write("wire %s\n" % sent.hex())


if __name__ == "__main__":
    main()
