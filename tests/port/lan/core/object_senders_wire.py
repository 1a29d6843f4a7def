"""The message objects the LAN core's console message object senders hand to
the console's delivery routines, and the bytes its packed senders hand to the
send routine, written with struct from their layouts. The base constructor
leaves the class word, the descriptor, the stamp (+0x0C, the network time
0x10), the priority (+0x18, 0), the flags word (+0x1C, 0) and the routing
byte (+0x20, 5); each sender then writes its class's fields.

    python3 object_senders_wire.py OUT NPC_BLOCK OBJECTIVE_KEY

NPC_BLOCK is the registered NPC's block and OBJECTIVE_KEY the registered
objective's key, in hexadecimal. Each line: the case, the routine that got
it ("pack", "enable", "disable", "block" or "send"), its arguments in
hexadecimal joined by commas ("-" for none), then the object's first 0x64
bytes (or the packed message) in hex, "xx" for a byte the layout leaves
unwritten.
"""

import struct
import sys

STAMP = 0x10
EVERY = 0xFFFFFFFF
OBJECT_SIZE = 0x64


class Layout:
    def __init__(self, size):
        self.data = bytearray(size)
        self.known = set()

    def put(self, offset, fmt, *values):
        struct.pack_into("<" + fmt, self.data, offset, *values)
        self.known.update(range(offset, offset + struct.calcsize("<" + fmt)))
        return self

    def hexed(self):
        return "".join("%02x" % b if i in self.known else "xx" for i, b in enumerate(self.data))


def message(klass, descriptor, flags=0, routing=5):
    return (Layout(OBJECT_SIZE).put(0, "II", klass, descriptor).put(0x0C, "I", STAMP).put(0x18, "II", 0, flags)
            .put(0x20, "B", routing))


def header(key, priority=0):
    return struct.pack("<II", (STAMP << 2) | priority, key)


def rows(npc_block, objective_key):
    yield "death_action", "block", (), message(0x004E01E0, 0x0055D480, 64, 4).put(0x24, "I", 0x42).put(
        0x28, "B", 2).put(0x2C, "I", 9)
    yield "generator_data", "block", (), message(0x004DB5E0, 0x004A4A78, 0, 4).put(0x24, "i", -1).put(0x28, "B", 2)
    yield "generator_data_to", "pack", (7, 0, 0, 2), message(0x004DB5E0, 0x004A4A78, 0, 4).put(0x24, "i", -9).put(
        0x28, "B", 3)
    yield "generator_enable", "enable", (0, 7), message(0x004E0880, 0x0055D4B8, 64, 4).put(0x24, "i", 5)
    yield "generator_disable", "disable", (0, 7, EVERY), message(0x004E0860, 0x0055D498, 64, 4).put(0x24, "i", 5)
    yield "particle_on", "enable", (0, 0x0A000001), message(0x004E0880, 0x0055D4B8, 64).put(0x24, "I", EVERY)
    yield "particle_off", "disable", (0, 0x0A000001, EVERY), message(0x004E0860, 0x0055D498, 64).put(0x24, "I", EVERY)
    yield "generator_message", "block", (), message(0x004DB600, 0x004A4A68).put(0x28, "B", 1).put(0x24, "I", npc_block)
    yield "spawned_notice", "block", (), message(0x004DB640, 0x004A4A80, 0, 1).put(0x24, "I", npc_block)
    yield "despawned_notice", "block", (), message(0x004DB620, 0x004A4A88, 0, 2).put(0x24, "I", npc_block)
    yield "npc_despawn", "block", (), message(0x004DE260, 0x0051F068, 64, 4).put(0x2C, "II", 0x1111, 0x2222)
    yield "npc_message", "block", (), message(0x004DE4D0, 0x0051F0A8, 64, 8).put(0x2C, "B", 5).put(0x30, "III", 1, 2, 3)
    yield "net_path", "pack", (0x0A000002, 0, EVERY, EVERY), message(0x004DE510, 0x0051F0C0).put(
        0x2C, "II", 11, 12).put(0x34, "B", 1).put(0x38, "3f", 1.0, -2.0, 3.5)
    yield "objective_active", "pack", (objective_key, 0, EVERY, EVERY), message(0x004E0E60, 0x00572188, 64).put(
        0x24, "I", EVERY).put(0x28, "B", 0)
    yield "objective_inactive", "pack", (objective_key, 0, EVERY, EVERY), message(0x004E0E80, 0x00572198)
    yield "objective_outcome", "pack", (objective_key, 0, EVERY, EVERY), message(0x004DE4F0, 0x0051F0B0, 64, 4).put(
        0x2C, "B", 1).put(0x30, "II", EVERY, 0).put(0x38, "16x")
    # A generator-spawned NPC's spawn message: the NPC block's words +0x0C
    # and +0x10, the record's three values and its position; the three
    # words at +0x40 that 001bd590 derives from the placement are left out.
    # Kept here (target -1) it goes to the generator's block; for a client
    # the spawn packer gets it with the generator ID and the capacity.
    def spawn():
        return message(0x004DE240, 0x0051F058, 64, 4).put(0x30, "3fI", 1.5, -2.25, 3.0, 0x3F800000).put(
            0x50, "II", 0x1111, 0x2222).put(0x58, "III", 0x51, 0x52, 0x53)
    yield "npc_spawn", "block", (), spawn()
    yield "npc_spawn_to", "pack_spawn", (7, 0x400), spawn()
    # The play-game notice, sent for key 0 to every console.
    yield "play_game", "pack", (0, 0, EVERY, EVERY), message(0x004E0EC0, 0x00582740)
    # The packed senders: the registration, the target and the flags word the
    # send routine was handed, then the message.
    end_level = Layout(16)
    end_level.data[:8] = header(0)
    end_level.known.update(range(8))
    end_level.put(8, "B", 3).put(12, "I", 1)
    yield "end_level", "send", (0x22, EVERY, 0), end_level
    shatter = Layout(16)
    shatter.data[:] = header(0) + struct.pack("<II", 17, 0x0A00002B)
    shatter.known.update(range(16))
    yield "shatter", "send", (0x23, EVERY, 0), shatter
    timer = Layout(20)
    timer.data[:] = header(0x02000001) + struct.pack("<HHfi", 8, 19, 12.5, -1)
    timer.known.update(range(20))
    yield "personal_timer", "send", (0x21, 2, 64), timer


def main():
    npc_block, objective_key = int(sys.argv[2], 16), int(sys.argv[3], 16)
    with open(sys.argv[1], "w") as out:
        for name, routine, args, layout in rows(npc_block, objective_key):
            listed = ",".join("%x" % a for a in args) if args else "-"
            out.write("%s %s %s %s\n" % (name, routine, listed, layout.hexed()))


if __name__ == "__main__":
    main()
