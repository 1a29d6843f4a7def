"""The 1072-byte compact appearance message written with struct from its
layout: class table, network key, three angles, the position row of the
matrix, the constructor word, six 16-bit item numbers and the 1024
appearance bytes (zeros past the appearance). The test sends the same
character through the LAN core and compares the bytes.

    python3 compact_appearance_wire.py COUNT OUT [KEY A0 A1 A2 P0 P1 P2 WORD I0 .. I5]

The optional fields replace the test's character: the key, the three
angles and the position as hexadecimal float words, the constructor word in
hexadecimal and the six item numbers in decimal.
"""

import struct
import sys


def main():
    count = int(sys.argv[1])
    key, word = 0x00050001, 0x77
    angles = struct.pack("<3f", 0.25, 0.5, 0.75)
    position = struct.pack("<3f", 12.0, 13.0, 14.0)
    items = (5, 0xFFFF, 7, 0xFFFF, 0xFFFF, 9)
    if len(sys.argv) > 3:
        fields = sys.argv[3:]
        assert len(fields) == 14, "KEY, three angles, three position words, WORD, six items"
        key = int(fields[0], 16)
        angles = struct.pack("<3I", *(int(f, 16) for f in fields[1:4]))
        position = struct.pack("<3I", *(int(f, 16) for f in fields[4:7]))
        word = int(fields[7], 16)
        items = tuple(int(f) for f in fields[8:14])
    appearance = bytes((i * 7 + 3) & 0xFF for i in range(count))
    message = (
        struct.pack("<II", 0x004DE148, key)
        + angles
        + position
        + struct.pack("<I", word)
        + struct.pack("<6H", *items)
        + appearance.ljust(1024, b"\0")
    )
    assert len(message) == 1072
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write(message.hex() + "\n")


if __name__ == "__main__":
    main()
