#!/usr/bin/env python3
"""Writes an agent save file apart from the C++ code, for the agent "HK"
with a level record per level, and writes each level's eight words, one
level a line, to FILE.rows as the session should read them back: version 17, the seed
words s and t at bytes 4 and 5, the record pieces in file order, the level
records, the message list, the check word (the XOR of every word before
it), then bytes 8 on scrambled (offset 8 + 9j + i XORed with s + j*t + k[i]).

The load refills the agent: every level record but the last takes its pars
from the level's registration and recounts its objectives, and a second par
of 0 or less clears the second best time to -1. The levels the test
registers have pars 0 and 0 and no objectives.

usage: agent_save_writer.py FILE LEVELS"""

import struct
import sys

KEY = b"TvkBrnth9"


def level_words(level):
    # Times, pars and minima with negative and large values, distinct per level.
    return (-1 - level, 7 + level, 100 * (level + 1), -200, 0x7FFFFFFF - level, -0x80000000 + level, 3, level)


def refilled(words, last):
    if last:
        return words
    best0, _best1, _par1, _par2, min25, min26, _count, _done = words
    return (best0, -1, 0, 0, min25, min26, 0, 0)


def main():
    path, levels = sys.argv[1], int(sys.argv[2])
    record = bytearray(2936)
    record[2220:2222] = b"HK"
    record[2252:2259] = b"pw-7Hq2"
    struct.pack_into("<i", record, 200, levels)
    struct.pack_into("<i", record, 2460, -1)
    struct.pack_into("<i", record, 2464, -1)
    body = bytearray(struct.pack("<I4B", 17, 0x35, 0x0B, 0, 0))
    for start, end in ((8, 64), (132, 164), (2220, 2236), (2252, 2268), (2236, 2252), (2268, 2332), (2332, 2460)):
        body += record[start:end]
    body += record[2460:2464] + record[2396:2460] + record[2464:2468]
    body += bytes(1088)  # the appearance block
    body += record[2472:2728] + record[216:220] + record[220:2220]
    for level in range(levels):
        body += struct.pack("<8i", *level_words(level))
    body += record[2920:2921] + bytes(3)
    body += struct.pack("<I", 0) + bytes(172 * 64)  # no messages
    check = 0
    for (word,) in struct.iter_unpack("<I", body):
        check ^= word
    body += struct.pack("<I", check)
    s, t = body[4], body[5]
    for off in range(8, len(body)):
        j, i = divmod(off - 8, 9)
        body[off] ^= (s + j * t + KEY[i]) & 0xFF
    with open(path, "wb") as handle:
        handle.write(body)
    with open(path + ".rows", "w", encoding="ascii") as handle:
        for level in range(levels):
            handle.write(" ".join(map(str, refilled(level_words(level), level == levels - 1))) + "\n")


if __name__ == "__main__":
    main()
