#!/usr/bin/env python3
"""Decodes an NPC transfer record (736 little-endian bytes) with struct,
from the record's layout alone, and writes the fields the tests compare."""
import struct
import sys


def main(record_path, out_path):
    data = open(record_path, "rb").read()
    if len(data) != 736:
        raise SystemExit("a transfer record is 736 bytes, not %d" % len(data))

    def i32(at):
        return struct.unpack_from("<i", data, at)[0]

    def f32(at):
        return struct.unpack_from("<f", data, at)[0]

    lines = [
        "travel_speed %.3f" % f32(0),
        "aggressiveness %.3f" % f32(12),
        "allowed_regions_0 %08x" % (i32(92) & 0xFFFFFFFF),
        "mode_object %d" % i32(148),
        "pending_node %d" % i32(216),
        "ai_flags %02x" % data[225],
        "mode %d" % i32(240),
        "pending_mode %d" % i32(244),
        "pending_mode_priority %d" % i32(248),
        "team %d" % i32(256),
        "current_node %d" % i32(396),
        "path_flags %02x" % data[416],
        "route_point %.1f %.1f %.1f %.1f" % struct.unpack_from("<4f", data, 432),
        "route_end %d" % i32(448),
        "route_start %d" % i32(452),
        "route_goal %d" % i32(456),
        "target %d" % i32(464),
    ]
    for i in range(4):
        lines.append("entry_%d %d" % (i, i32(480 + 64 * i + 8)))
    with open(out_path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
