#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets whose readers stop early on random
bytes: each target's seeds land in OUT/<short name>/ (the target's name
without "tovik_" and "_fuzz"), files that get past the first fields so the
fuzzer starts where the reader's decisions are.

    fuzz/make_fuzz_seeds.py OUT

scripts/fuzz.sh runs it before the targets; every seed is built here from the
layout its reader documents, none is typed in as bytes.
"""
import os
import struct
import sys

SEEDS = {}


def seed(short):
    def register(fn):
        SEEDS[short] = fn
        return fn
    return register


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def f32(v):
    return struct.pack("<f", v)


# --- the NPC transfer record -------------------------------------------------
# 736 bytes; the first word the reader decides on is the target's identity at
# 464, then four perception entries of 64 bytes from 480 (identity at +8), the
# route buffer's start, goal and capacity at 452..463.
def transfer_record(target, entries, start, goal, capacity, current=0):
    record = bytearray(736)
    for i in range(4):
        record[272 + 4 * i:276 + 4 * i] = f32(float(i))  # last known position
    record[288:292] = f32(25.0)  # sight range
    record[292:296] = f32(0.7)  # view half angle
    record[320:336] = f32(4.0) + f32(0.0) + f32(0.0) + f32(1.0)  # follower target
    record[396:400] = i32(current)
    record[400:404] = i32(min(current + 1, 3))
    record[404:408] = i32(-1)
    record[408:412] = i32(-1)
    record[432:448] = f32(0.0) + f32(0.0) + f32(0.0) + f32(1.0)
    record[448:452] = i32(goal)
    record[452:456] = i32(start)
    record[456:460] = i32(goal)
    record[460:464] = i32(capacity)
    record[464:468] = i32(target)
    for i in range(4):
        identity = entries[i] if i < len(entries) else -1
        at = 480 + 64 * i
        record[at + 8:at + 12] = i32(identity)
        record[at + 16:at + 32] = f32(1.0) + f32(2.0) + f32(3.0) + f32(1.0)
    return bytes(record)


@seed("npc_transfer_record")
def npc_transfer_record():
    return {
        # Nothing to look up and no route: the plain copy.
        "none.rec": transfer_record(-1, [], -1, -1, 0),
        # A target the level knows (odd objects are known to the targets).
        "target_known.rec": transfer_record(1, [2, 3], -1, -1, 8),
        # A target that joins the targets, entries of which one is unknown.
        "target_added.rec": transfer_record(2, [1, 40, 5, -1], -1, -1, 8),
        # Routes rebuilt along the four-node line, both ways and to itself.
        "route_forward.rec": transfer_record(-1, [], 0, 3, 8),
        "route_back.rec": transfer_record(3, [0], 3, 0, 2, current=3),
        "route_same.rec": transfer_record(-1, [7], 1, 1, 0, current=1),
        # A start node the level does not have.
        "route_outside.rec": transfer_record(-1, [], 9, 0, 8),
    }


# --- the console sound module (a 32-bit little-endian ELF file) -------------
def elf_file(sections, names_last=True):
    """sections: (name, load address, bytes); the name table is added."""
    names = b"\0"
    offsets = []
    for name, _, _ in sections:
        offsets.append(len(names))
        names += name.encode() + b"\0"
    shstr_name = len(names)
    names += b".shstrtab\0"
    body = bytearray()
    placed = []
    at = 52
    for _, address, data in sections:
        placed.append((at + len(body), address, len(data)))
        body += data
        while len(body) % 4:
            body += b"\0"
    names_at = at + len(body)
    body += names
    while len(body) % 4:
        body += b"\0"
    table = at + len(body)
    headers = [b"\0" * 40]  # the null section
    for (offset, address, size), name_offset in zip(placed, offsets):
        headers.append(u32(name_offset) + u32(1) + u32(3) + u32(address) + u32(offset) + u32(size) +
                       u32(0) * 2 + u32(4) + u32(0))
    names_header = u32(shstr_name) + u32(3) + u32(0) * 2 + u32(names_at) + u32(len(names)) + \
        u32(0) * 2 + u32(1) + u32(0)
    if names_last:
        headers.append(names_header)
        index = len(headers) - 1
    else:
        headers.insert(1, names_header)
        index = 1
    ident = b"\x7fELF" + bytes([1, 1, 1, 0]) + b"\0" * 8
    header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 8, 1, 0x1000, 0, table, 0, 52, 32, 0, 40,
                                 len(headers), index)
    return header + bytes(body) + b"".join(headers)


@seed("sound_module")
def sound_module():
    rodata = b"".join(u32(0x00080000 + 16 * i) for i in range(16)) + bytes(range(64))
    data = b"".join(u32(0x4000 * (i + 1)) for i in range(8))
    text = b"".join(u32(0x03E00008) for _ in range(4))
    return {
        "module.elf": elf_file([(".text", 0x1000, text), (".rodata", 0x2000, rodata),
                                (".data", 0x3000, data), (".bss", 0x4000, b"")]),
        "names_first.elf": elf_file([(".rodata", 0x2000, rodata), (".data", 0x3000, data)],
                                    names_last=False),
        "data_only.elf": elf_file([(".data", 0x3000, data)]),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fuzz_seeds.py OUT")
    out = sys.argv[1]
    for short, make in SEEDS.items():
        folder = os.path.join(out, short)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())


if __name__ == "__main__":
    main()
