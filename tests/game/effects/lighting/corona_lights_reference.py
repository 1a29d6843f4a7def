#!/usr/bin/env python3
"""Checks a frame's corona records against a float32 model of the corona
light rules: the vision mode's type mask, flag mask, visible-class bit and
alpha factor, the held point light skipped, one glow row or nine lens-flare
rows tinted by the flare table, the glare byte, the ordinary-light word and
the radius (half the range, half the default range for the flashlight's
lights, times the glare factor for its glare light). Case layout (32-bit
words): mode, held slot, held byte, default range, row count n, then n rows
of 16 words (pool, slot, visible class, class code, type, flags, r, g, b,
x, y, z, w, range, glare factor, 0), then the system's record count and n
records of 46 words (pool, slot, position 4, rows 36, row count, glare
byte, ordinary word, radius), unused records zero."""

import sys

import numpy as np

F = np.float32
np.seterr(all="ignore")

TINT = [(1.0, 1.0, 1.0, 0.7), (0.75, 0.95, 0.27, 0.3), (0.91, 0.24, 0.24, 0.6),
        (0.3, 0.8, 0.35, 0.2), (0.38, 0.28, 0.9, 0.25), (0.91, 0.28, 0.14, 0.25),
        (0.93, 0.78, 0.34, 0.2), (0.99, 0.42, 0.16, 0.15), (0.99, 0.65, 0.11, 0.1)]
MODES = {0: (0x54, 0x18, 1, 1.0), 1: (0x44, 0xFF, 1, 0.7), 2: (0x44, 0xFF, 1, 0.7),
         3: (0, 0, 0, 1.0), 4: (0, 0, 0, 1.0)}
FLASHLIGHT = 0x4E15E0


def bits(x):
    return int(np.array([F(x)], dtype=F).view(np.uint32)[0])


def mul(a, b):
    p = F(a) * F(b)
    if bits(p) & 0x7F800000 == 0:
        return F(0) * np.sign(p) if p != 0 else p
    return p


def model(mode, held_slot, held, default_range, rows):
    type_mask, flag_mask, class_bit, alpha = MODES[mode]
    out = []
    for r in rows:
        pool, slot, vis, code, typ, flags = r[:6]
        if typ & type_mask == 0:
            continue
        if flag_mask != 0xFF and flags & flag_mask == 0:
            continue
        if vis & class_bit == 0:
            continue
        if held and pool == 2 and slot == held_slot:
            continue
        colour = r[6:9]
        count = (flags & 8) | 1
        rec = [pool, slot] + [bits(v) for v in r[9:13]]
        for k in range(9):
            if k < count:
                t = TINT[k]
                rec += [bits(mul(colour[0], F(t[0]))), bits(mul(colour[1], F(t[1]))),
                        bits(mul(colour[2], F(t[2]))), bits(mul(F(alpha), F(t[3])))]
            else:
                rec += [0, 0, 0, 0]
        glare = 1 if flags & 0x10 else 0
        radius = mul(F(0.5), default_range if code == FLASHLIGHT else r[13])
        if glare and code == FLASHLIGHT:
            radius = mul(radius, r[14])
        rec += [count, glare, 0 if code == FLASHLIGHT else 1, bits(radius)]
        out.append(rec)
    return out


def main():
    words = np.fromfile(sys.argv[1], dtype=np.uint32)
    i = cases = wrong = records = 0
    while i < len(words):
        mode, held_slot, held = int(words[i]), int(words[i + 1]), int(words[i + 2])
        default_range = words[i + 3:i + 4].view(F)[0]
        n = int(words[i + 4])
        i += 5
        rows = []
        for _ in range(n):
            w = words[i:i + 16]
            f = w.view(F)
            rows.append([int(x) for x in w[:6]] + [f[6], f[7], f[8], f[9], f[10], f[11], f[12], f[13], f[14]])
            i += 16
        got_count = int(words[i])
        got = words[i + 1:i + 1 + 46 * n].reshape(n, 46) if n else np.zeros((0, 46), dtype=np.uint32)
        i += 1 + 46 * n
        expected = model(mode, held_slot, held, default_range, rows)
        records += len(expected)
        ok = got_count == len(expected) and all(
            [int(x) for x in got[k]] == expected[k] for k in range(len(expected)))
        if not ok:
            wrong += 1
            if wrong <= 3:
                print("case %d (mode %d): model %d records %s, system %d records %s" %
                      (cases, mode, len(expected), expected[:1], got_count,
                       [int(x) for x in got[0]] if n else []))
        cases += 1
    if wrong:
        print("%d of %d cases differ" % (wrong, cases))
        return 1
    if records == 0:
        print("reference: no case made a corona record")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
