"""A reader of version-70 DATA.POP files written apart from the program's
own: it finds the GOB, BOX, NPC, GEN, NIE and NOD sections, reads their
records and prints the node and object dumps of every identity ("all").

usage: population_dump_reference.py DATA.POP OUTPUT
"""

import struct
import sys

import numpy as np


class Cursor:
    def __init__(self, data, pos):
        self.data = data
        self.pos = pos

    def word(self):
        (value,) = struct.unpack_from("<I", self.data, self.pos)
        self.pos += 4
        return value

    def float(self):
        (value,) = struct.unpack_from("<f", self.data, self.pos)
        self.pos += 4
        return float(np.float32(value))

    def ident(self):
        high = self.word()
        low = self.word()
        return high * 65536 + low

    def name(self):
        end = self.data.index(b"\0", self.pos)
        text = self.data[self.pos:end].decode("ascii")
        self.pos = (end + 4) & ~3
        return text

    def vec3(self):
        return [self.float() for _ in range(3)]

    def floats(self, count):
        return [self.float() for _ in range(count)]

    def pairs(self, count):
        return [(self.word(), self.word()) for _ in range(count)]

    def references(self):
        return self.pairs(self.word())

    def track(self, per_key):
        keys = self.word()
        if keys:
            self.float()
            self.floats(keys * per_key)


TAGS = ("GOB", "BOX", "NPC", "GEN", "NIE", "NOD")


def sections(data):
    found = {}
    for j in range(4, len(data) - 7, 4):
        if data[j + 3:j + 4] != b":":
            continue
        tag = data[j:j + 3].decode("ascii", "replace")
        if tag in TAGS and tag not in found:
            found[tag] = (j + 8, struct.unpack_from("<I", data, j + 4)[0])
    return found


def records(data, found, tag, read):
    if tag not in found:
        return []
    start, count = found[tag]
    cursor = Cursor(data, start)
    return [read(cursor) for _ in range(count)]


def read_object(c):
    o = {"kind": c.word(), "id": c.ident(), "asset": c.name(), "script": c.name()}
    o["position"] = c.vec3()
    c.floats(9)
    c.references()
    c.references()
    if o["kind"] in (2, 3):
        c.word()
        c.float()
        c.word()
        points = c.word()
        c.floats(points * 3)
        c.floats(points * 4)
    if o["kind"] == 3:
        c.references()
    return o


def read_box(c):
    b = {"type": c.word()}
    high = c.word()
    low = c.word()
    b["id"] = (high << 16) | low
    c.pairs(c.word())
    b["parameter"] = c.word()
    b["min"] = c.vec3()
    b["max"] = c.vec3()
    b["transform"] = c.floats(12)
    identity = [1, 0, 0, 0, 1, 0, 0, 0, 1]
    b["local"] = b["transform"][:9] != identity
    c.pairs(c.word() // 2)
    return b


def read_npc(c):
    n = {"id": c.ident(), "model": c.name()}
    c.name()
    c.word()
    c.word()
    n["position"] = c.vec3()
    c.floats(9)
    c.word()
    c.word()
    c.word()
    return n


def read_generator(c):
    g = {"id": c.ident(), "name": c.name(), "health": c.word()}
    c.vec3()
    c.floats(9)
    c.word()
    c.word()
    words = c.word()
    g["spawn"] = [c.ident() for _ in range(words // 2)]
    g["cap"] = c.word()
    g["total"] = c.word()
    g["interval"] = c.float()
    g["enabled"] = c.word() & 0xFF
    c.word()
    c.word()
    c.name()
    return g


EVENT_VALUES = {0: 1, 3: 1, 1: 5, 2: 3, 4: 3}


def read_nie(c):
    e = {"group": c.name(), "id": c.ident(), "kind": c.word()}
    e["asset"] = c.name() if e["kind"] != 0 else ""
    c.track(10)
    for _ in range(3):
        c.track(4)
    c.track(2)
    for _ in range(int(c.float())):
        c.floats(EVENT_VALUES[int(c.float())])
    e["children"] = c.references()
    c.references()
    c.word()
    return e


def read_node(c):
    n = {"id": c.ident(), "flags": c.word()}
    c.word()
    n["position"] = c.vec3()
    c.floats(9)
    c.word()
    n["links"] = c.references()
    return n


def num(value):
    return format(value, "g")


def xyz(values):
    return " ".join(num(v) for v in values)


def main():
    data = open(sys.argv[1], "rb").read()
    found = sections(data)
    objects = records(data, found, "GOB", read_object)
    boxes = records(data, found, "BOX", read_box)
    npcs = records(data, found, "NPC", read_npc)
    generators = records(data, found, "GEN", read_generator)
    nies = records(data, found, "NIE", read_nie)
    nodes = records(data, found, "NOD", read_node)

    lines = []
    for index, n in enumerate(nodes):
        line = "Node dump: %d index %d at %s bits 0x%x +7c %d links" % (
            n["id"], index, xyz(n["position"]), n["flags"], len(n["links"]))
        for target, value in n["links"]:
            line += " %d/%d" % (nodes[target]["id"], value)
        lines.append(line)

    ids = [r["id"] for table in (objects, boxes, npcs, nies) for r in table]
    for ident in ids:
        for o in (o for o in objects if o["id"] == ident):
            lines.append("Object dump: %d kind %d asset '%s' script '%s' at %s" % (
                ident, o["kind"], o["asset"], o["script"], xyz(o["position"])))
        for b in (b for b in boxes if b["id"] == ident):
            t = b["transform"]
            lines.append("Object dump: box %d type %d parameter %d %s %s .. %s translation %s" % (
                ident, b["type"], b["parameter"], "local" if b["local"] else "world",
                xyz(b["min"]), xyz(b["max"]), xyz(t[9:12])))
        for n in (n for n in npcs if n["id"] == ident):
            lines.append("Object dump: npc %d model '%s' at %s" % (ident, n["model"], xyz(n["position"])))
        for g in (g for g in generators if g["id"] == ident):
            lines.append(
                "Object dump: generator %d '%s' health %d alive cap %d total %d interval %s enabled %d "
                "spawn nodes%s" % (ident, g["name"], g["health"], g["cap"], g["total"], num(g["interval"]),
                                   g["enabled"], "".join(" %d" % s for s in g["spawn"])))
        for e in (e for e in nies if e["id"] == ident):
            lines.append("Object dump: nie %d kind %d asset '%s' group '%s' children%s" % (
                ident, e["kind"], e["asset"], e["group"],
                "".join(" %d:%d" % pair for pair in e["children"])))

    with open(sys.argv[2], "w") as out:
        out.write("".join(line + "\n" for line in lines))


main()
