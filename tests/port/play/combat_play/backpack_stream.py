#!/usr/bin/env python3
"""Reads and writes weapon backpack content streams with struct, from the
stream's layout alone.

Input: a file of streams, each preceded by its length as a little-endian
16-bit word. For each stream one output line: the decoded fields, " => ",
and the hexadecimal bytes of the same fields written again; or "refused"
when the stream ends inside its contents or announces too much.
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
        if entries > 5:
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
    out = bytearray(struct.pack("<bbhhB", fields["slots"], fields["armour_count"],
                                fields["armour"], fields["maximum"], fields["dropped"]))
    for slot in fields["slot_list"]:
        out += struct.pack("<BbB", slot["class"], slot["entries"], slot["flag"])
        for entry in slot["entry_list"]:
            out += struct.pack("<Bb", entry["weapon"], entry["copies"])
            for reserve, loaded in entry["pairs"]:
                out += struct.pack("<hB", reserve, loaded)
    return bytes(out)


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
    main(sys.argv[1], sys.argv[2])
