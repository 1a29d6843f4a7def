"""The 1072-byte compact appearance message written with struct from its
layout: class table, network key, three angles, the position row of the
matrix, the constructor word, six 16-bit item numbers and the 1024
appearance bytes (zeros past the appearance). The test sends the same
character through the LAN core and compares the bytes.

    python3 compact_appearance_wire.py COUNT OUT
"""

import struct
import sys


def main():
    count = int(sys.argv[1])
    appearance = bytes((i * 7 + 3) & 0xFF for i in range(count))
    message = (
        struct.pack("<II", 0x004DE148, 0x00050001)
        + struct.pack("<3f", 0.25, 0.5, 0.75)
        + struct.pack("<3f", 12.0, 13.0, 14.0)
        + struct.pack("<I", 0x77)
        + struct.pack("<6H", 5, 0xFFFF, 7, 0xFFFF, 0xFFFF, 9)
        + appearance.ljust(1024, b"\0")
    )
    assert len(message) == 1072
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write(message.hex() + "\n")


if __name__ == "__main__":
    main()
