"""The generic messages the LAN core's senders must hand to the console's
send routine, packed with struct from their wire layout: the stamp word
(network time 0x10 shifted left by 2), the key word, the body length u16,
the inner ID u16 and the body. One row per sender case.

    python3 generic_senders_wire.py OUT

Each line: case name, size, target, flags, then the message in hex.
"""

import struct
import sys

STAMP = 0x10 << 2
LOCAL_PLAYER = 0x02000001  # client 1's player key
ACTOR = 0x02000001         # the actor object's key word
EVERY = 0xFFFFFFFF


def generic(key, inner_id, body):
    return struct.pack("<IIHH", STAMP, key, len(body), inner_id) + body


def rows():
    yield "add_objective", EVERY, 64, generic(LOCAL_PLAYER, 29, struct.pack("<I", 0x77))
    yield "agent_update", EVERY, 64, generic(0, 0, bytes([1, 0, 9, 11]))
    yield "agent_update_unflagged", EVERY, 0, generic(0, 0, bytes([1, 5, 9]))
    yield "atmosphere", EVERY, 0, generic(LOCAL_PLAYER, 12, struct.pack("<I", 5))
    yield "backpack", EVERY, 64, generic(0x0A000001, 22, struct.pack("<BBI", 3, 2, 0x00C00001) + b"\x01\x02")
    yield "backpack_to_client", 2, 64, generic(0x0A000001, 22, struct.pack("<BBI", 1, 2, 0x00C00001))
    yield "backpack_notice_18", EVERY, 64, generic(0x0A000002, 18, struct.pack("<III", 1, 2, 3))
    yield "backpack_notice_17_host", 0, 0, generic(0x0A000002, 17, struct.pack("<III", 1, 2, 3))
    yield "beam", 0, 0, generic(0x0A000003, 23, struct.pack("<I", 9))
    yield "body_toss", EVERY, 0, generic(ACTOR, 33, struct.pack("<?", True))
    # The play names every client 0xffff, the 16-bit client word: sent to
    # every client (the send routine's target is signed 32-bit).
    yield "clear_interact", EVERY, 64, generic(0, 31, b"")
    yield "display_interact", EVERY, 64, generic(0, 30, struct.pack("<II", 8, 9))
    yield "force_holster", 2, 64, generic(ACTOR, 7, struct.pack("<B", 0))
    timer_key = b"ABCDEFGHIJKLMNO"
    yield "global_timer", EVERY, 64, generic(
        LOCAL_PLAYER, 16, struct.pack("<fH", 30.0, len(timer_key) + 1) + timer_key + b"\0")
    yield "goggles", EVERY, 64, generic(ACTOR, 2, struct.pack("<B", 1))
    yield "grenade", EVERY, 0, generic(ACTOR, 21, struct.pack("<I3fI", 0x0A000006, 4.0, -5.0, 6.0, 0x99))
    yield "human_flag", EVERY, 64, generic(ACTOR, 3, struct.pack("<BB", 2, 1))
    yield "item_inventory", EVERY, 64, generic(ACTOR, 32, struct.pack("<HBB", 0x0102, 3, 1))
    yield "kill_statistics", 0, 64, generic(0x0B000001, 6, struct.pack("<IBB", 0x01000001, 3, 4))
    yield "kill_statistics_client_3", 3, 64, generic(0x0B000001, 6, struct.pack("<IBB", 0x04000002, 3, 4))
    yield "melee_attack", EVERY, 64, generic(ACTOR, 5, struct.pack("<i?", -1, True))
    yield "max_active", 2, 0, generic(ACTOR, 11, struct.pack("<i", 6))
    yield "quick_chat", 0xFFFF, 64, generic(0x02000001, 27, struct.pack("<II", 3, 4))
    yield "shock", EVERY, 0, generic(ACTOR, 8, struct.pack("<Bff", 1, 1.5, 2.5))
    yield "spec_fx_particle", EVERY, 0, generic(0x0A000007, 14, struct.pack("<IB", 0x0A000007, 5))
    yield "spec_fx_light", EVERY, 0, generic(0x0A000007, 15, struct.pack("<Iff", 0x0A000007, 1.0, -2.0))
    yield "star_throw", EVERY, 0, generic(ACTOR, 4, struct.pack("<I3f", 0x0A000005, 10.0, 20.0, 30.0))
    yield "taser", EVERY, 64, generic(ACTOR, 20, struct.pack("<BI3fBBB", 1, 0x0A000008, 1.0, 2.0, 3.0, 4, 1, 6))
    yield "taser_release", EVERY, 64, generic(ACTOR, 20, struct.pack("<B", 2))
    yield "super_jump", EVERY, 64, generic(ACTOR, 28, struct.pack("<?", True))
    yield "tank_create", EVERY, 64, generic(0x0A000009, 24, bytes([1, 2, 3, 4, 0, 0, 7]))
    yield "tank_create_full", EVERY, 64, generic(0x0A000009, 24, bytes([1, 2, 3, 4, 5, 6]) + bytes(range(61)))
    yield "tank_update", EVERY, 64, generic(0x0A000009, 25, bytes(range(1, 10)))


def main():
    with open(sys.argv[1], "w") as out:
        for name, target, flags, data in rows():
            out.write(f"{name} {len(data)} {target} {flags} {data.hex()}\n")


main()
