#!/usr/bin/env python3
"""Reads and writes weapon backpack content streams with struct, from the
stream's layout alone.

Read mode (backpack_stream.py IN OUT): IN holds streams, each preceded by
its length as a little-endian 16-bit word. For each stream one output line:
the decoded fields, " => ", and the hexadecimal bytes of the same fields
written again; or "refused" when the stream ends inside its contents,
announces too much or names a slot class past the eight inventory slots.

Write mode (backpack_stream.py --write IN OUT): each line of IN holds a
backpack's contents as the object stores them, full width, in stream order
(slot count, armour count, armour, armour maximum, dropped flag; per slot
its class, entry count and flag; per entry its weapon and copy count; per
copy its reserve and loaded rounds). For each line one output line: the
fields read back from the written stream, " => ", and the stream's bytes.
"""
import struct
import sys


class Refused(Exception):
    pass


def need(data, at, count):
    if len(data) - at < count:
        raise Refused()


def read(data):
    if len(data) == 0:
        raise Refused()
    slots = struct.unpack_from("<b", data, 0)[0]
    if slots > 3:
        raise Refused()
    need(data, 0, 7)
    armour_count, armour, maximum, dropped = struct.unpack_from("<bhhB", data, 1)
    fields = {"slots": slots, "armour_count": armour_count, "armour": armour,
              "maximum": maximum, "dropped": 1 if dropped else 0, "slot_list": []}
    at = 7
    for _ in range(max(slots, 0)):
        need(data, at, 3)
        slot_class, entries, flag = struct.unpack_from("<BbB", data, at)
        at += 3
        if entries > 5 or slot_class > 7:
            raise Refused()
        slot = {"class": slot_class, "entries": entries, "flag": 1 if flag else 0, "entry_list": []}
        for _ in range(max(entries, 0)):
            need(data, at, 2)
            weapon, copies = struct.unpack_from("<Bb", data, at)
            at += 2
            if copies > 4:
                raise Refused()
            entry = {"weapon": weapon, "copies": copies, "pairs": []}
            for _ in range(max(copies, 0)):
                need(data, at, 3)
                entry["pairs"].append(struct.unpack_from("<hB", data, at))
                at += 3
            slot["entry_list"].append(entry)
        fields["slot_list"].append(slot)
    return fields, at


def write(fields):
    # Every field travels as its low byte or low 16 bits.
    out = bytearray(struct.pack("<BBHHB", fields["slots"] & 0xFF, fields["armour_count"] & 0xFF,
                                fields["armour"] & 0xFFFF, fields["maximum"] & 0xFFFF,
                                fields["dropped"] & 0xFF))
    for slot in fields["slot_list"]:
        out += struct.pack("<BBB", slot["class"] & 0xFF, slot["entries"] & 0xFF,
                           slot["flag"] & 0xFF)
        for entry in slot["entry_list"]:
            out += struct.pack("<BB", entry["weapon"] & 0xFF, entry["copies"] & 0xFF)
            for reserve, loaded in entry["pairs"]:
                out += struct.pack("<HB", reserve & 0xFFFF, loaded & 0xFF)
    return bytes(out)


def parse_fields(line):
    numbers = iter(int(word) for word in line.split())
    fields = {"slots": next(numbers), "armour_count": next(numbers), "armour": next(numbers),
              "maximum": next(numbers), "dropped": next(numbers), "slot_list": []}
    for _ in range(max(fields["slots"], 0)):
        slot = {"class": next(numbers), "entries": next(numbers), "flag": next(numbers),
                "entry_list": []}
        for _ in range(max(slot["entries"], 0)):
            entry = {"weapon": next(numbers), "copies": next(numbers), "pairs": []}
            for _ in range(max(entry["copies"], 0)):
                entry["pairs"].append((next(numbers), next(numbers)))
            slot["entry_list"].append(entry)
        fields["slot_list"].append(slot)
    return fields


def describe(fields, used):
    text = "used %d slots %d armour %d/%d/%d dropped %d" % (
        used, fields["slots"], fields["armour_count"], fields["armour"], fields["maximum"],
        fields["dropped"])
    for slot in fields["slot_list"]:
        text += " | class %d entries %d flag %d" % (slot["class"], slot["entries"], slot["flag"])
        for entry in slot["entry_list"]:
            text += " ; weapon %d copies %d" % (entry["weapon"], entry["copies"])
            for reserve, loaded in entry["pairs"]:
                text += " (%d, %d)" % (reserve, loaded)
    return text


def write_mode(in_path, out_path):
    lines = []
    for line in open(in_path):
        stream = write(parse_fields(line))
        fields, used = read(stream)
        lines.append(describe(fields, used) + " => " + stream.hex())
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")


def main(in_path, out_path):
    data = open(in_path, "rb").read()
    lines = []
    at = 0
    while at < len(data):
        (length,) = struct.unpack_from("<H", data, at)
        stream = data[at + 2:at + 2 + length]
        at += 2 + length
        try:
            fields, used = read(stream)
        except Refused:
            lines.append("refused")
            continue
        lines.append(describe(fields, used) + " => " + write(fields).hex())
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "--write":
        write_mode(sys.argv[2], sys.argv[3])
    else:
        main(sys.argv[1], sys.argv[2])
