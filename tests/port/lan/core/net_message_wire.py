"""The packed wire bytes of NetPlayGameMsg, the spawn message,
cNetTransferRecvMsg, the object flag messages, DamageMsg,
cCharActionMsg_Int, the generator despawn and GeneratorData messages, written with struct from
their layouts: an 8-byte header {network time << 2 | priority bits, target
key} and the class body. The test packs the same messages through the LAN
core and compares the bytes.

    python3 net_message_wire.py TIME OUT [KEY]

KEY (hexadecimal), when given, is every message's target key instead of
its own.
"""

import struct
import sys


TARGET = None


def header(time, priority, key):
    if TARGET is not None:
        key = TARGET
    bits = 3 if priority >= 4 else priority & 3
    return struct.pack("<II", ((time << 2) | bits) & 0xFFFFFFFF, key)


def main():
    global TARGET
    time = int(sys.argv[1])
    if len(sys.argv) > 3:
        TARGET = int(sys.argv[3], 16)
    cases = {
        "play_game": header(time, 0, 0x00050001),
        # The rows go out last first: the message's +80, +64, +48.
        "spawn": header(time, 2, 0x00070002)
        + struct.pack("<3f", 7.0, 8.0, 9.0)
        + struct.pack("<3f", 4.0, 5.0, 6.0)
        + struct.pack("<3f", 1.5, -2.25, 3.0)
        + struct.pack("<II", 0x11223344, 0x55),
        "transfer_recv": header(time, 5, 0x0008000A) + struct.pack("<I", 0xDEADBEEF),
        # Twenty bytes of which the class writes the flag byte and the key:
        # the rest stays as the (cleared) buffer held it.
        "object_flag": header(time, 1, 0x00060003) + struct.pack("<B3xI4x", 1, 0x000900FF),
        "object_flag_3": header(time, 0, 0x00060003) + struct.pack("<B3xIH2x", 3, 0x000900FF, 0x5A),
        # Bytes 9..11 and 22..23 are not written.
        "damage": header(time, 3, 0x00050001)
        + struct.pack("<B3xIHHH2x", 1, 0x000900FF, 0x07, 0xFE, 0x2345),
        "char_action": header(time, 0, 0x00050001) + struct.pack("<BB2xf", 0x25, 0x04, -7.0),
        "despawn": header(time, 0, 0x00050001) + struct.pack("<II", 0x1111, 0x2222),
        "generator_data": header(time, 0, 0x00050001) + struct.pack("<B3xI", 0x09, 0x3333),
    }
    with open(sys.argv[2], "w", encoding="ascii") as out:
        for name, data in cases.items():
            out.write(f"{name} {data.hex()}\n")


if __name__ == "__main__":
    main()
