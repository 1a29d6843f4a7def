#!/usr/bin/env python3
"""Packs lobby players' 252-byte account records with struct from the
record's field table alone (little-endian: kind, rank, two percentages,
five 16-bit counters, two spare bytes, five 32-bit counters, the earned
bits, the 192-byte look, the cell id and 16 spare bytes), apart from the
C++ reader. Writes, per record, its bytes and what the agent info screen
shows: the rank, the twelve statistics in display order, the earned
ratings and awards and the cell id."""

import random
import struct
import sys

LAYOUT = "<BBBBHHHHH2siiiiiI192si16s"


def record_case(rng, kind, earned=None, cell=None, extreme=False):
    rank = rng.randrange(0, 36)
    pct = [100 if extreme else rng.randrange(0, 101) for _ in range(2)]
    shorts = [0xFFFF if extreme else rng.randrange(0, 0x10000) for _ in range(5)]
    words = [(-2**31 if i == 0 else 2**31 - 1) if extreme else rng.randrange(-2**31, 2**31)
             for i in range(5)]
    if earned is None:
        earned = rng.randrange(0, 2**32)
    if cell is None:
        cell = rng.choice([-1, rng.randrange(0, 100000)])
    data = struct.pack(LAYOUT, kind, rank, pct[0], pct[1], *shorts, b"\xee\xee",
                       *words, earned, bytes(192), cell, b"\xcc" * 16)
    assert len(data) == 252
    stats = [0] * 12
    if kind == 11:
        # Record field -> display position.
        stats[6], stats[7] = pct
        stats[0], stats[4], stats[5], stats[8], stats[9] = shorts
        stats[1], stats[2], stats[3], stats[11], stats[10] = words
        ratings = [i for i in range(24) if earned >> i & 1]
        awards = [k for k in range(8) if earned >> (24 + k) & 1]
    else:
        ratings, awards = [], []
    return data, rank, stats, ratings, awards, cell


def cases():
    rng = random.Random(116)
    out = [record_case(rng, 11, earned=(1 << 0) | (1 << 1) | (1 << 24), cell=-1),
           record_case(rng, 11, extreme=True, earned=0xFFFFFFFF, cell=7),
           record_case(rng, 0, cell=-1)]
    out += [record_case(rng, 11) for _ in range(6)]
    return out


def main():
    lines = [
        "// Written by make_account_record_model.py.",
        '#include "account_record_model.h"',
        "",
        "namespace tovik::test {",
        "",
        "const std::vector<AccountRecordCase> kAccountRecordCases = {",
    ]
    for data, rank, stats, ratings, awards, cell in cases():
        lines.append("    {{%s}," % ", ".join(str(b) for b in data))
        lines.append("     %d, {%s}, {%s}, {%s}, %d}," % (
            rank, ", ".join("%d" % s if s != -2**31 else "INT32_MIN" for s in stats),
            ", ".join(map(str, ratings)), ", ".join(map(str, awards)), cell))
    lines += ["};", "", "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
