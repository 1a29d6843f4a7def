"""Reads a collision dump and its names file and writes what they hold.

The dump is a run of 52-byte little-endian records without a header: three
vertices of three 32-bit floats, the three floats of the triangle's normal,
then the triangle's resource number (a 32-bit integer, from 1). The names file
beside it (the dump's path with ".names" appended) has one line per resource:
its number, a space, its name.

Usage: collision_dump_reader.py DUMP OUT. OUT gets one line per triangle,
"NAME: x y z, x y z, x y z | nx ny nz", then "resources N".
"""

import sys

import numpy as np

RECORD = np.dtype([("vertices", "<f4", (3, 3)), ("normal", "<f4", (3,)), ("resource", "<i4")])


def main(dump_path, out_path):
    with open(dump_path, "rb") as f:
        data = f.read()
    if len(data) % RECORD.itemsize != 0:
        raise SystemExit("dump size %d is not a whole number of records" % len(data))
    records = np.frombuffer(data, dtype=RECORD)
    names = {}
    with open(dump_path + ".names", "r", encoding="utf-8") as f:
        for line in f.read().splitlines():
            number, name = line.split(" ", 1)
            names[int(number)] = name
    if sorted(names) != list(range(1, len(names) + 1)):
        raise SystemExit("resource numbers are not 1..N")
    lines = []
    for r in records:
        resource = int(r["resource"])
        if resource not in names:
            raise SystemExit("triangle names unknown resource %d" % resource)
        vertices = ", ".join(" ".join("%g" % c for c in v) for v in r["vertices"])
        normal = " ".join("%g" % c for c in r["normal"])
        lines.append("%s: %s | %s" % (names[resource], vertices, normal))
    lines.append("resources %d" % len(names))
    with open(out_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
