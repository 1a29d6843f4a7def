"""The cNetNPCMsgs message objects the play's NPC senders hand the delivery,
modelled with struct.

For each send of the test, in order, writes the 0x40-byte window of the
message object with only the fields the senders fill: the routing byte at
+0x20, the type byte at +0x2c and the words a, b and c at +0x30. Bytes the
senders do not fill are 0xee, so the test compares only the filled ones.
"""
import struct
import sys


def message(msg_type, routing, a, b, c):
    window = bytearray(b"\xee" * 0x40)
    struct.pack_into("<B", window, 0x20, routing)
    struct.pack_into("<B", window, 0x2C, msg_type)
    struct.pack_into("<III", window, 0x30, a, b, c)
    return bytes(window)


def bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def main():
    sends = [
        message(0x18, 4, 7, 0, 0),  # script NPC state 0x18, value 7
        message(0x33, 8, 0x99, 0, 0),  # method 0x33, routing 8
        message(0x1E, 4, 5, 6, 0),  # owner method 0x1e
        message(0x0E, 4, 40, bits(1.0), 2),  # look at 40 for 1.0, priority 2
        message(0x32, 8, 0x01000008, bits(1.5), bits(2.0)),  # cNetNPC_Follow
        message(0x32, 4, 0xFFFFFFFF, bits(0.25), bits(-3.0)),  # script Follow, no target
    ]
    with open(sys.argv[1], "wb") as out:
        for window in sends:
            out.write(window)


main()
