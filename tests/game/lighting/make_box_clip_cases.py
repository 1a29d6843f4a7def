#!/usr/bin/env python3
"""Writes the expected results of the box clip test (console 003c8990) for
100,000 random boxes, clip matrices and object transforms, and for a table
of edge cases, from a brute-force numpy model of the eight corners: every
operation reads its operands as the vector unit does (exponent 0 a signed
zero, exponent 255 an ordinary value), is computed in double precision and
turned into a unit value (float32 rounding, a denormal flushed, beyond the
range saturated)."""

import sys

import numpy as np

CASES = 100_000
MASK64 = np.uint64(0xFFFFFFFFFFFFFFFF)
SPECIALS = np.array([0x00000000, 0x80000000, 0x00000001, 0x80400000, 0x7F800000, 0xFF812345,
                     0x7F7FFFFF, 0x3F800000], dtype=np.uint32)
NAN_ERROR = 0xEEEEEEEEEEEEEEEE   # "003c8990: WX0 NaN result (not ported)"
VMAX_ERROR = 0xDDDDDDDDDDDDDDDD  # "003c8990: VMAX of +0 and -0 (not ported)"


def splitmix(i):
    with np.errstate(over="ignore"):
        z = i * np.uint64(0x9E3779B97F4A7C15) + np.uint64(0x9E3779B97F4A7C15)
        z = (z ^ (z >> np.uint64(30))) * np.uint64(0xBF58476D1CE4E5B9)
        z = (z ^ (z >> np.uint64(27))) * np.uint64(0x94D049BB133111EB)
        return z ^ (z >> np.uint64(31))


def value(case, slot):
    """The pattern of input `slot` (0 to 39) of each case."""
    u = splitmix(case * np.uint64(64) + np.uint64(slot))
    special = (u & np.uint64(0xFF)) < np.uint64(4)
    pick = SPECIALS[((u >> np.uint64(8)) & np.uint64(7)).astype(np.int64)]
    ordinary = ((u >> np.uint64(40)).astype(np.int64) - (1 << 23)).astype(np.float32) * np.float32(2.0 ** -21)
    return np.where(special, pick, ordinary.view(np.uint32)).astype(np.uint32)


def read(p):
    p = p.astype(np.uint32)
    e = (p >> 23) & 0xFF
    ordinary = (p & 0x7FFFFFFF).view(np.float32).astype(np.float64)
    huge = (1.0 + (p & 0x7FFFFF).astype(np.float64) / 8388608.0) * 2.0 ** 128
    mag = np.where(e == 0, 0.0, np.where(e == 255, huge, ordinary))
    return np.where((p & 0x80000000) != 0, -mag, mag)


class Model:
    def __init__(self, n):
        self.nan = np.zeros(n, dtype=bool)

    def unit(self, x):
        self.nan |= np.isnan(x)
        x = np.where(np.isnan(x), 0.0, x)
        sign = np.where(np.signbit(x), np.uint32(0x80000000), np.uint32(0))
        with np.errstate(over="ignore"):
            m = np.abs(x).astype(np.float32).view(np.uint32)
            h = (np.abs(x) * 0.5).astype(np.float32).view(np.uint32)
        e = (m >> 23) & 0xFF
        big = np.where(((h >> 23) & 0xFF) == 255, np.uint32(0x7FFFFFFF), h + np.uint32(0x800000))
        mag = np.where(e == 255, big, np.where(e == 0, np.uint32(0), m))
        return (sign | mag).astype(np.uint32)

    def add(self, a, b):
        return self.unit(read(a) + read(b))

    def sub(self, a, b):
        return self.unit(read(a) - read(b))

    def mul(self, a, b):
        with np.errstate(invalid="ignore"):
            return self.unit(read(a) * read(b))

    def transform(self, m, v):
        return [self.add(self.add(self.add(self.mul(m[j], v[0]), self.mul(m[4 + j], v[1])),
                                  self.mul(m[8 + j], v[2])), self.mul(m[12 + j], v[3])) for j in range(4)]


def key(p):
    mag = (p & 0x7FFFFFFF).astype(np.int64)
    return np.where((p & 0x80000000) != 0, -mag, mag)


def clip_box_flags(c, threshold, lo, hi, transform, has_transform):
    n = len(threshold)
    md = Model(n)
    one = np.full(n, 0x3F800000, dtype=np.uint32)
    zero = np.zeros(n, dtype=np.uint32)
    rows = [md.transform(c, [transform[4 * i + k] for k in range(4)]) for i in range(4)]
    plain = [md.add(c[k], zero) for k in range(16)]
    e = [np.where(has_transform, rows[k // 4][k % 4], plain[k]) for k in range(16)]
    corner0 = []
    for j in range(4):
        t = md.mul(one, e[12 + j])
        t = md.add(t, md.mul(e[4 + j], lo[1]))
        t = md.add(t, md.mul(e[8 + j], lo[2]))
        corner0.append(md.add(t, md.mul(e[j], lo[0])))
    corners = [corner0]
    for sx, sy, sz in ((hi, hi, hi), (lo, lo, hi), (lo, hi, lo), (lo, hi, hi), (hi, lo, lo), (hi, lo, hi), (hi, hi, lo)):
        corners.append(md.transform(e, [sx[0], sy[1], sz[2], one]))
    all_ = np.full(n, 63, dtype=np.uint32)
    any_ = np.zeros(n, dtype=np.uint32)
    near = np.zeros(n, dtype=bool)
    for p in corners:
        w = np.abs(read(p[3]))
        code = np.zeros(n, dtype=np.uint32)
        for k in range(3):
            v = read(p[k])
            code |= np.where(v > w, np.uint32(1 << (2 * k)), np.uint32(0))
            code |= np.where(-w > v, np.uint32(2 << (2 * k)), np.uint32(0))
        all_ &= code
        any_ |= code
        near |= (code & 32) != 0
    vmax = np.zeros(n, dtype=bool)
    largest = list(corners[0])
    for p in corners[1:]:
        for j in range(4):
            ka, kb = key(largest[j]), key(p[j])
            vmax |= (ka == kb) & (largest[j] != p[j])
            largest[j] = np.where(ka >= kb, largest[j], p[j])
    zmax = largest[2]
    depth = md.mul(np.full(n, 0xBF800000, dtype=np.uint32), zmax).astype(np.uint64) << np.uint64(32)
    beyond = (md.sub(zmax, threshold) & 0x80000000) == 0
    code = np.where(beyond, 16, 0) + np.where(near, 4, np.where(any_ != 0, 2, 1))
    code = np.where(all_ != 0, 128, code).astype(np.uint64)
    result = depth | code
    result = np.where(vmax, np.uint64(VMAX_ERROR), result)
    result = np.where(md.nan, np.uint64(NAN_ERROR), result)
    return result


def random_inputs():
    case = np.arange(CASES, dtype=np.uint64)
    c = [value(case, k) for k in range(16)]
    transform = [value(case, 16 + k) for k in range(16)]
    lo = [value(case, 32 + k) for k in range(3)]
    hi = [value(case, 35 + k) for k in range(3)]
    threshold = value(case, 38)
    has_transform = (splitmix(case * np.uint64(64) + np.uint64(39)) & np.uint64(1)) == np.uint64(1)
    return c, threshold, lo, hi, transform, has_transform


def f(v):
    return int(np.array([v], dtype=np.float32).view(np.uint32)[0])


def edge_cases():
    """(what, clip, threshold, min, max, transform or None)."""
    ident = [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]
    persp = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 1.0, 0, 0, -1.0, 0]  # w = z, z' = z - 1
    moved = list(ident)
    moved[12:15] = [0.25, -0.25, 0.5]
    return [
        ("inside with the largest z at least the threshold", persp, 0.0, (-0.5, -0.5, 2.0), (0.5, 0.5, 3.0), None),
        ("inside below the threshold", persp, 5.0, (-0.5, -0.5, 2.0), (0.5, 0.5, 3.0), None),
        ("wholly left of the frustum", persp, 0.0, (-9.0, -0.5, 2.0), (-8.0, 0.5, 3.0), None),
        ("crossing a side plane", persp, 0.0, (-9.0, -0.5, 2.0), (0.5, 0.5, 3.0), None),
        ("straddling the near plane", ident, 0.0, (-0.5, -0.5, -3.0), (0.5, 0.5, 0.5), None),
        ("wholly beyond the near plane", ident, 0.0, (-0.5, -0.5, -3.0), (0.5, 0.5, -2.0), None),
        ("a corner exactly on the planes", ident, 0.0, (-1.0, -1.0, -1.0), (1.0, 1.0, 1.0), None),
        ("a face exactly on the near plane", ident, 0.0, (-0.5, -0.5, -1.0), (0.5, 0.5, 0.5), None),
        ("placed by the object's transform", ident, 0.0, (-0.5, -0.5, -0.5), (0.5, 0.5, 0.5), moved),
        # Negative-zero translations in the clip matrix and the transform keep
        # the corners' x at -0 and +0.
        ("corners with +0 and -0 in one component", ident[:12] + [0x80000000] * 3 + [1.0], 0.0,
         (-0.0, -1.0, -0.75), (0.0, -0.5, -0.5), ident[:12] + [0x80000000] * 3 + [1.0]),
        ("zero times exponent 255 is an ordinary zero", [0x7F800000] + [0.0] * 15, 0.0, (0.0, 0.5, 0.5), (0.5, 0.5, 0.5), None),
    ]


def edge_inputs(case):
    what, clip, threshold, lo, hi, transform = case

    def pat(v):
        return v if isinstance(v, int) else f(v)
    c = [np.array([pat(v)], dtype=np.uint32) for v in clip]
    t = [np.array([pat(v)], dtype=np.uint32) for v in (transform or [0.0] * 16)]
    return (c, np.array([f(threshold)], dtype=np.uint32), [np.array([f(v)], dtype=np.uint32) for v in lo],
            [np.array([f(v)], dtype=np.uint32) for v in hi], t, np.array([transform is not None]))


def digest(words):
    i = np.arange(len(words), dtype=np.uint64)
    with np.errstate(over="ignore"):
        terms = words.astype(np.uint64) * (i * np.uint64(2) + np.uint64(1)) * np.uint64(0x9E3779B97F4A7C15)
    return int(np.sum(terms, dtype=np.uint64))


def main():
    results = clip_box_flags(*random_inputs())
    codes = {}
    for r in results:
        r = int(r)
        k = r if r in (NAN_ERROR, VMAX_ERROR) else r & 0xFFFFFFFF
        codes[k] = codes.get(k, 0) + 1
    lines = [
        "// Generated by make_box_clip_cases.py: the box clip test's results from a",
        "// brute-force numpy model of the eight corners.",
        "#include \"box_clip_cases.h\"",
        "namespace tovik::test {",
        f"const std::uint64_t kBoxClipDigest = 0x{digest(results):016X}ull;",
        "const BoxClipCount kBoxClipCounts[] = {" +
        ", ".join(f"{{0x{k:X}ull, {v}}}" for k, v in sorted(codes.items())) + "};",
        f"const std::size_t kBoxClipCountCount = {len(codes)};",
        "const BoxClipEdge kBoxClipEdges[] = {",
    ]
    for case in edge_cases():
        c, threshold, lo, hi, t, has = edge_inputs(case)
        r = int(clip_box_flags(c, threshold, lo, hi, t, has)[0])
        words = lambda arrs: ", ".join(f"0x{int(a[0]):08X}u" for a in arrs)
        lines.append(f"    {{\"{case[0]}\", {{{words(c)}}}, 0x{int(threshold[0]):08X}u, {{{words(lo)}}}, "
                     f"{{{words(hi)}}}, {{{words(t)}}}, {'true' if has[0] else 'false'}, 0x{r:016X}ull}},")
    lines.append("};")
    lines.append(f"const std::size_t kBoxClipEdgeCount = {len(edge_cases())};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
