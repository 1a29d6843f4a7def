"""Generic cNetMsg messages packed with struct from their wire layout (a
12-byte header {stamp word, target key, body length u16, inner ID i16} and
the body), one row per kind, each with the body fields its receiver reads,
decoded with struct in the order the typed record keeps them. The test hands
each message to the LAN core's generic receive and compares its record.

    python3 generic_message_wire.py OUT
    python3 generic_message_wire.py --decode NAME HEX

Each line: name, the message in hex, then the decoded fields in decimal.
With --decode, a message of that kind as another console sent it is
decoded: its target key in hexadecimal, then its fields in decimal.
"""

import struct
import sys

TARGET = 0x02000001  # client 1's human on the receiving console
NPC = 0x0A000031  # an NPC the receiving console registered
STAMP_WORD = (0x1234 << 2) | 1


def message(inner_id, body, target=TARGET):
    return struct.pack("<IIHh", STAMP_WORD, target, len(body), inner_id) + body


def rows():
    yield "agent_update", message(0, bytes([2, 7, 9, 11])), [2, 7, 9, 11]
    yield "goggles", message(2, struct.pack("<B", 1)), [1]
    yield "set_flag", message(3, struct.pack("<BB", 2, 1)), [2, 1]
    # The points and values are floats, as the play sends them (the door
    # refuses those that are not finite, denormal or out of the level).
    star = struct.pack("<Ifff", 0x0A000005, 10.0, 20.0, 30.0)
    yield "star_throw", message(4, star), list(struct.unpack("<IIII", star))
    melee = struct.pack("<iB", -1, 1)
    yield "melee_attack", message(5, melee), list(struct.unpack("<iB", melee))
    yield "force_holster", message(7, struct.pack("<B", 1)), []
    shock = struct.pack("<Bff", 1, 2.5, 0.75)
    yield "shock", message(8, shock), list(struct.unpack("<BII", shock))
    yield "stop_quips", message(9, b""), [-1, 0]
    quip = struct.pack("<iI", 42, 7)
    yield "play_quip", message(10, quip), list(struct.unpack("<iI", quip))
    yield "max_active", message(11, struct.pack("<I", 6)), [6]
    yield "atmosphere", message(12, struct.pack("<I", 0x00000105)), [0x05]
    timer = struct.pack("<fH", 30.0, 4) + b"ABC\0"
    value, length = struct.unpack_from("<IH", timer)
    yield "global_timer", message(16, timer, 0), [value, length - 1]
    local = struct.pack("<fi", 12.5, -1)
    yield "personal_timer", message(19, local), list(struct.unpack("<Ii", local))
    taser = struct.pack("<Bi3fB?B", 1, -1, 1.0, 2.0, 3.0, 4, True, 6)
    yield "taser", message(20, taser), list(struct.unpack("<Bi3IBBB", taser))
    grenade = struct.pack("<I3fI", 0x0A000006, 4.0, 5.0, 6.0, 0x99)
    yield "grenade", message(21, grenade), list(struct.unpack("<5I", grenade))
    backpack = struct.pack("<BBI", 0, 3, 0x00C00001) + b"\x01\x02"
    kind, second, word = struct.unpack_from("<BBI", backpack)
    yield "backpack", message(22, backpack), [kind, second, word, 1, 2]
    kick = struct.pack("<II", 0x02000001, 0)
    yield "kick", message(26, kick, 0), list(struct.unpack("<II", kick))
    chat = struct.pack("<II", 3, 4)
    yield "quick_chat", message(27, chat), list(struct.unpack("<II", chat))
    yield "super_jump", message(28, struct.pack("<B", 1)), [1]
    yield "add_objective", message(29, struct.pack("<I", 0x77)), [0x77]
    interact = struct.pack("<II", 8, 9)
    yield "display_interact", message(30, interact, 0), list(struct.unpack("<II", interact))
    yield "clear_interact", message(31, b"", 0), [0xFFFFFFFF, 0]
    inventory = struct.pack("<HB?", 0x0102, 3, True)
    yield "inventory", message(32, inventory), list(struct.unpack("<HBB", inventory))
    yield "body_toss", message(33, struct.pack("<B", 1)), [1]
    yield "human_seen", message(1, struct.pack("<i", 0x0A000009)), [0x0A000009]
    yield "beam", message(23, struct.pack("<i", -1)), [-1]
    # The receiving console's own player (client 0) killed its NPC.
    stats = struct.pack("<IBB", 0x01000001, 3, 4)
    yield "kill_statistics", message(6, stats, NPC), list(struct.unpack("<IBB", stats))
    yield "timer_expired", message(13, struct.pack("<B", 1)), [1]
    particle = struct.pack("<IB", TARGET, 5)
    yield "spec_fx_particle", message(14, particle), list(struct.unpack("<IB", particle))
    light = struct.pack("<Iff", TARGET, 1.5, 2.5)
    yield "spec_fx_light", message(15, light), list(struct.unpack("<III", light))
    notice = struct.pack("<iII", -1, 0x71, 0x72)
    yield "backpack_notice_17", message(17, notice), list(struct.unpack("<iII", notice)) + [17]
    notice = struct.pack("<iII", 0x0A000009, 0x81, 0x82)
    yield "backpack_notice_18", message(18, notice), list(struct.unpack("<iII", notice)) + [18]
    # A tank remembered under the target's key, then its update.
    create = struct.pack("<IBBB", TARGET, 0, 0, 9)
    yield "tank_create", message(24, create), list(create)
    update = bytes(range(1, 10))
    yield "tank_update", message(25, update), list(update)


# The body layouts of the kinds a console sends in the two-process run, as
# the rows above decode them: inner ID, struct format, and the fields of the
# record.
DECODE = {
    "goggles": (2, "<B", list),
    "set_flag": (3, "<BB", list),
    "star_throw": (4, "<IIII", list),
    "melee_attack": (5, "<iB", list),
    "force_holster": (7, "<B", lambda f: []),
    "shock": (8, "<BII", list),
    "max_active": (11, "<I", list),
    "taser": (20, "<Bi3IBBB", list),
    "grenade": (21, "<5I", list),
    "super_jump": (28, "<B", list),
    "inventory": (32, "<HBB", list),
    "body_toss": (33, "<B", list),
    "atmosphere": (12, "<I", lambda f: [f[0] & 0xFF]),
    "quick_chat": (27, "<II", list),
    "add_objective": (29, "<I", list),
    "personal_timer": (19, "<Ii", list),
    "agent_update": (0, "<4B", list),
    "kick": (26, "<II", list),
    "display_interact": (30, "<II", list),
    "clear_interact": (31, "", lambda f: [0xFFFFFFFF, 0]),
    "human_seen": (1, "<i", list),
    "beam": (23, "<i", list),
    "kill_statistics": (6, "<IBB", list),
    "stop_quips": (9, "", lambda f: [-1, 0]),
    "play_quip": (10, "<iI", list),
    "timer_expired": (13, "<B", list),
    "spec_fx_particle": (14, "<IB", list),
    "spec_fx_light": (15, "<III", list),
    # The key length counts the terminator, which the record drops.
    "global_timer": (16, "<IH", lambda f: [f[0], f[1] - 1]),
    "backpack_notice_17": (17, "<iII", lambda f: list(f) + [17]),
    "backpack_notice_18": (18, "<iII", lambda f: list(f) + [18]),
    "backpack": (22, "<BBI", None),
    "tank_create": (24, None, None),
    "tank_update": (25, None, None),
}

# Kinds whose record keeps no target key: the model prints 0 for it.
NO_TARGET = {"global_timer", "kick", "display_interact", "clear_interact"}


def decode(name, data):
    inner_id, layout, fields = DECODE[name]
    _, target, length, inner = struct.unpack_from("<IIHh", data)
    assert inner == inner_id, (name, inner)
    body = data[12:]
    assert length == len(body), (name, length)
    if layout is None:  # a tank: the whole body, byte by byte
        return target, list(body)
    assert length >= struct.calcsize(layout), (name, length)
    values = struct.unpack_from(layout, body)
    if fields is None:  # the backpack: type, owner, word, then the contents
        return target, list(values) + list(body[6:])
    return target, fields(values)


def main():
    if sys.argv[1] == "--decode":
        target, fields = decode(sys.argv[2], bytes.fromhex(sys.argv[3]))
        if sys.argv[2] in NO_TARGET:
            target = 0
        print(" ".join(["%08x" % target] + [str(f) for f in fields]))
        return
    with open(sys.argv[1], "w") as out:
        for name, data, fields in rows():
            out.write(" ".join([name, data.hex()] + [str(f) for f in fields]) + "\n")


main()
