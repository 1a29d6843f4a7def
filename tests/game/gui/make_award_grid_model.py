#!/usr/bin/env python3
"""Places 1 to 15 awards on the debrief's award grid, written from the grid's
rules apart from the C++ code: at most three rows of at most five cells of
120 units; per count the awards of each row; row j of `rows` rows at
y = by + (3 - rows) * -120 / 2 - 120 * j, and award k of a row of n at
x = bx + (5 - n) * 120 / 2 + 120 * k, each sum rounded to float32. Writes,
for a few border positions, the expected positions as float bit patterns."""

import struct
import sys

ROWS = {
    1: [1], 2: [2], 3: [3], 4: [2, 2], 5: [2, 3],
    6: [3, 3], 7: [2, 3, 2], 8: [2, 3, 3], 9: [3, 3, 3], 10: [3, 4, 3],
    11: [3, 4, 4], 12: [4, 4, 4], 13: [4, 5, 4], 14: [4, 5, 5], 15: [5, 5, 5],
}
BORDERS = [(10.0, 20.0), (-301.25, 187.5), (16777215.0, -0.1)]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def place(count, bx, by):
    rows = ROWS[count]
    out = []
    for j, n in enumerate(rows):
        # Integer offsets first, as exact multiples of 60.
        y = f32(f32(by + (3 - len(rows)) * -120 // 2) - 120 * j)
        for k in range(n):
            x = f32(f32(bx + (5 - n) * 120 // 2) + 120 * k)
            out.append((x, y))
    assert len(out) == count
    return out


def main():
    lines = [
        "// Written by make_award_grid_model.py.",
        '#include "award_grid_model.h"',
        "",
        "namespace tovik::test {",
        "",
        "const std::vector<AwardGridCase> kAwardGridCases = {",
    ]
    for bx, by in BORDERS:
        bx, by = f32(bx), f32(by)
        for count in range(1, 16):
            cells = ", ".join(
                "{0x%08xu, 0x%08xu}" % (bits(x), bits(y)) for x, y in place(count, bx, by))
            lines.append("    {%d, 0x%08xu, 0x%08xu, {%s}}," % (count, bits(bx), bits(by), cells))
    lines += ["};", "", "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
