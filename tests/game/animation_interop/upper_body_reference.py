#!/usr/bin/env python3
"""numpy float32 model of the upper-body pose kernels, written apart from the
C++ code: one rounding per operation in the documented grouping, every ruled
result checked (NaN and infinity fail) and flushed (a subnormal becomes a
zero of its sign); unruled products keep their subnormal results.

  upper_body_reference.py kernels OUTFILE COUNT SEED
      random unit quaternions, unit vectors and blend positions; one line per
      case: the kind, the input words and the result words (hex bits), or
      "error" and the message.
"""
import struct
import sys

import numpy as np

F32 = np.float32


class Fail(Exception):
    pass


def bits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def F(v):
    v = F32(v)
    if not np.isfinite(v):
        raise Fail("Upper-body pose: nonfinite arithmetic")
    if v != 0 and abs(v) < F32(2.0 ** -126):
        return F32(-0.0) if np.signbit(v) else F32(0.0)
    return v


def add(a, b): return F(F32(a) + F32(b))
def sub(a, b): return F(F32(a) - F32(b))
def mul(a, b): return F(F32(a) * F32(b))
def raw(a, b): return F32(a) * F32(b)


def lerp_step(a, b, t):
    first = F(a)
    return sub(add(raw(b, t), first), raw(a, t))


def quat_mul(a, b):
    p0, p1, p2, p3 = mul(a[0], b[0]), mul(a[1], b[1]), mul(a[2], b[2]), mul(a[3], b[3])
    e, f, g = mul(a[1], b[2]), mul(a[2], b[0]), mul(b[1], a[0])
    h = add(mul(b[3], a[0]), e)
    l = add(mul(b[3], a[1]), f)
    m = add(mul(b[3], a[2]), g)
    x = sub(add(mul(a[3], b[0]), h), mul(a[2], b[1]))
    y = sub(add(mul(a[3], b[1]), l), mul(a[0], b[2]))
    z = sub(add(mul(a[3], b[2]), m), mul(a[1], b[0]))
    w = sub(sub(sub(p3, p2), p1), p0)
    return [x, y, z, w]


def quat_matrix3x4(q):
    x, y, z, w = q
    X, Y, Z = mul(2, x), mul(2, y), mul(2, z)
    mul(2, w)
    return [sub(sub(1, mul(Y, y)), mul(Z, z)), add(mul(X, y), mul(Z, w)),
            sub(mul(X, z), mul(Y, w)), F32(0),
            sub(mul(Y, x), mul(Z, w)), sub(sub(1, mul(X, x)), mul(Z, z)),
            add(mul(X, w), mul(Y, z)), F32(0),
            add(mul(Y, w), mul(Z, x)), sub(mul(Z, y), mul(X, w)),
            sub(sub(1, mul(X, x)), mul(Y, y)), F32(0)]


def nlerp(a, b, t):
    p = [lerp_step(a[i], b[i], t) for i in range(4)]
    s = add(mul(p[3], p[3]), add(mul(p[2], p[2]), add(mul(p[1], p[1]), mul(p[0], p[0]))))
    k = F32(3.4028235e38) if s == 0 else F(F32(1) / np.sqrt(abs(s)))
    return [mul(c, k) for c in p]


def dot3(a, b):
    mul(a[3], b[3])
    return add(mul(a[2], b[2]), add(mul(a[1], b[1]), mul(a[0], b[0])))


def cross3(a, b):
    return [sub(mul(a[1], b[2]), raw(a[2], b[1])), sub(mul(a[2], b[0]), raw(a[0], b[2])),
            sub(mul(b[1], a[0]), raw(a[1], b[0])), F32(0)]


def arc_quat(a, b, tag):
    d = dot3(a, b)
    twice = F32(d) * F32(2)
    if not np.isfinite(twice):
        raise Fail("Upper-body pose: nonfinite arithmetic")
    s = twice + F32(2)
    if not np.isfinite(s):
        raise Fail("Upper-body pose: nonfinite arithmetic")
    if s == 0 or np.signbit(s):
        return [F32(1), F32(0), F32(0), F32(0)]
    c = F(np.sqrt(abs(F(s))))
    if c == 0:
        raise Fail("Upper-body pose: " + tag + " divides by a zero half-angle")
    k = F(F32(1) / c)
    v = cross3(a, b)
    return [mul(v[0], k), mul(v[1], k), mul(v[2], k), mul(c, F32(0.5))]


def unit(rng, n):
    v = rng.normal(size=n)
    return [F32(c) for c in v / np.sqrt(np.sum(v * v))]


def kernels(outfile, count, seed):
    rng = np.random.default_rng(seed)
    lines = []
    with np.errstate(all="ignore"):
        for i in range(count):
            a, b = unit(rng, 4), unit(rng, 4)
            if i % 7 == 3:
                # Tiny components make products and sums that flush.
                a[0] = F32(rng.uniform(-1, 1) * 1e-20)
                b[1] = F32(rng.uniform(-1, 1) * 1e-19)
            if i % 13 == 6:
                # Near the smallest normal: the lerp's unruled products are
                # subnormal and must reach the sums unflushed.
                a[0] = F32(rng.uniform(2, 5) * 1e-38)
                b[0] = F32(rng.uniform(2, 5) * 1e-38)
            t = F32(rng.uniform(0, 1))
            u, v = unit(rng, 3) + [F32(0)], unit(rng, 3) + [F32(0)]
            if i % 11 == 5:
                v = [F32(-c) for c in u[:3]] + [F32(0)]
            if i % 17 == 8:
                # The x of the cross product: a ruled normal product less an
                # unruled subnormal one.
                u[1] = F32(rng.uniform(1.5, 3) * 1e-19)
                u[2] = F32(rng.uniform(0.5, 1) * 1e-19)
                v[1] = F32(rng.uniform(0.5, 1) * 1e-19)
                v[2] = F32(rng.uniform(1, 2) * 1e-19)
            cases = [("mul", a + b, lambda: quat_mul(a, b)),
                     ("matrix", a, lambda: quat_matrix3x4(a)),
                     ("nlerp", a + b + [t], lambda: nlerp(a, b, t)),
                     ("arc", u + v, lambda: arc_quat(u, v, "001d1a44"))]
            for kind, words, run in cases:
                head = kind + " " + " ".join(bits(w) for w in words)
                try:
                    lines.append(head + " = " + " ".join(bits(w) for w in run()))
                except Fail as e:
                    lines.append(head + " error " + str(e))
    with open(outfile, "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "kernels":
        kernels(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit("unknown mode " + sys.argv[1])
