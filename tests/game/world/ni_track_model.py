#!/usr/bin/python3
"""Float32 model of the NI keyframe tracks, billboard and row products.

Writes ni_track_expected.h: the bit patterns that the tests compare the C++
routines against. Run from this folder, then format the output:
    python3 ni_track_model.py && clang-format -i ni_track_expected.h
"""
import numpy as np

f = np.float32


class Raised(Exception):
    pass


def ck(x):
    x = f(x)
    if not np.isfinite(x):
        raise Raised("nonfinite arithmetic")
    if x != 0 and abs(x) < f(2.0 ** -126):
        return f(np.copysign(f(0), x))
    return x


def bits(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


def segment(times, t):
    for i in range(len(times) - 1):
        if times[i] <= t < times[i + 1]:
            return i
    return None


def divide(a, b):
    if b == 0:
        raise Raised("division by zero")
    return ck(a / b)


def locate(track):
    """(i, c, s) of the track's time, or None past the end without a loop."""
    k = track.keys
    i = segment([key[0] for key in k], track.time)
    if i is not None:
        c = ck(k[i + 1][0] - k[i][0])
        a = ck(track.time - k[i][0])
    else:
        if track.loop == -1:
            return None
        i = track.loop
        track.time = k[i][0]
        c = ck(k[i + 1][0] - k[i][0])
        a = track.time
    return i, c, divide(a, c)


class Position:
    def __init__(self, keys, loop_word):
        # keys: (time, (vx, vy, vz), (ax, ay, az), (bx, by, bz))
        self.keys = [(f(t), [f(v) for v in V], [f(v) for v in A], [f(v) for v in B])
                     for t, V, A, B in keys]
        self.loop = int(ck(f(loop_word) - f(1)))
        self.time = f(0)
        self.value = self.keys[0][1] + [f(1)]

    def step(self, dt):
        k = self.keys
        if len(k) == 1:
            return False
        self.time = ck(self.time + f(dt))
        at = locate(self)
        if at is None:
            self.time = k[-1][0]
            self.value = k[-1][1] + [f(1)]
            return True
        i, c, s = at
        s2 = ck(s * s); s3 = ck(s * s2); t1 = ck(s2 * f(3)); t2 = ck(s3 * f(2))
        h00 = ck(ck(t2 - t1) + f(1)); t3 = ck(s2 * f(2)); h10 = ck(s + ck(s3 - t3))
        t4 = ck(s2 * f(3)); t5 = ck(s3 * f(-2)); h01 = ck(t4 + t5); h11 = ck(s3 - s2)
        out = []
        for ax in range(3):
            V0, V1, A1, B0 = k[i][1][ax], k[i + 1][1][ax], k[i + 1][2][ax], k[i][3][ax]
            p = ck(ck(f(0) - A1) * c); q = ck(B0 * c); r = ck(V1 * h01); u = ck(V0 * h00)
            e = ck(r + u); g = ck(ck(q * h10) + e); out.append(ck(ck(p * h11) + g))
        self.value = out + [f(1)]
        return True


class Rotation:
    def __init__(self, keys, loop_word):
        self.keys = [tuple(f(v) for v in key) for key in keys]
        self.loop = int(ck(f(loop_word) - f(1)))
        self.time = f(0)
        self.value = self.keys[0][1]
        self.active = True

    def step(self, dt):
        if not self.active:
            return False
        k = self.keys
        if len(k) == 1:
            return False
        self.time = ck(self.time + f(dt))
        at = locate(self)
        if at is None:
            self.time = k[-1][0]; self.value = k[-1][1]; self.active = False
            return True
        i, c, s = at
        p = ck(f(-k[i + 1][2]) * c); q = ck(k[i][3] * c)
        s2 = ck(s * s); s3 = ck(s * s2); t1 = ck(s2 * f(3))
        h00 = ck(ck(ck(s3 * f(2)) - t1) + f(1)); h01 = ck(ck(s3 * f(-2)) + t1)
        u = ck(k[i][1] * h00); e = ck(f(k[i + 1][1] * h01) + u)
        h10 = ck(s + ck(s3 - ck(s2 * f(2)))); h11 = ck(s3 - s2)
        g = ck(f(h10 * q) + e); self.value = ck(f(h11 * p) + g)
        return True


class Switch:
    def __init__(self, keys, loop_word):
        self.keys = [(f(t), v != 0 or np.isnan(v)) for t, v in keys]
        self.loop = int(ck(f(loop_word) - f(1)))
        self.time = f(0)
        self.state = self.keys[0][1]

    def step(self, dt):
        k = self.keys
        if len(k) == 1:
            return False
        self.time = ck(self.time + f(dt))
        old = self.state
        i = segment([key[0] for key in k], self.time)
        if i is not None:
            self.state = k[i][1]
            return self.state != old
        if self.loop == -1:
            self.time = k[-1][0]; self.state = k[-1][1]
            return True
        d = self.loop
        self.time = ck(k[d][0] + ck(self.time - k[-1][0]))
        self.state = k[d][1]
        return self.state != old


def transform_point(p, m):
    out = []
    for j in range(4):
        t = ck(f(p[0]) * f(m[0][j]))
        t = ck(f(f(p[1]) * f(m[1][j])) + t)
        t = ck(f(f(p[2]) * f(m[2][j])) + t)
        out.append(ck(f(f(p[3]) * f(m[3][j])) + t))
    return out


def multiply_rows(a, b):
    return [transform_point(row, b) for row in a]


def billboard(cam, pos):
    d = [ck(f(cam[i]) - f(pos[i])) for i in range(4)]
    r2 = ck(ck(d[2] * d[2]) + ck(ck(d[1] * d[1]) + ck(d[0] * d[0])))
    if r2 == 0:
        raise Raised("vrsqrt of 0")
    k = ck(f(1) / np.sqrt(f(abs(r2))))
    n = [ck(d[i] * k) for i in range(3)]
    z = f(0)
    r0 = [ck(ck(f(1) * n[1]) - f(n[2] * z)), ck(ck(n[2] * z) - f(n[0] * f(1))),
          ck(ck(z * n[0]) - f(n[1] * z))]
    row2 = [ck(ck(n[2] * r0[1]) - f(r0[2] * n[1])), ck(ck(n[0] * r0[2]) - f(r0[0] * n[2])),
            ck(ck(n[1] * r0[0]) - f(r0[1] * n[0]))]
    return [r0 + [z], n + [d[3]], row2 + [z], [f(v) for v in pos]]


# --- cases (the C++ test builds the same inputs) ---
POS_KEYS = [
    (0.0, (1.0, 2.0, 3.0), (0.5, -0.25, 1.5), (0.75, 0.125, -2.0)),
    (0.7, (4.5, -1.0, 0.3), (1.25, 0.5, -0.5), (-0.3, 2.0, 0.9)),
    (1.9, (-2.0, 6.0, 1.1), (0.1, 0.2, 0.3), (3.0, -1.5, 0.25)),
    (3.1, (0.0, 0.5, -7.0), (2.0, 1.0, 0.5), (0.6, -0.6, 0.6)),
]
# Values near the smallest normal: products and sums fall into the denormal
# range and are flushed along the way.
# The C++ test scales its float keys by 2^-122, exactly as here.
TINY = f(2.0 ** -122)
POS_TINY = [(k[0],) + tuple(tuple(f(v) * TINY for v in part) for part in k[1:]) for k in POS_KEYS]
POS_LATE = [(0.5,) + k[1:] for k in POS_KEYS[:1]] + POS_KEYS[1:]
# Values scaled to the ends of the range in which a step needs no checks
# (every key float of magnitude 2^-16 .. 2^16): 0.1 x 2^-12 and 7 x 2^13.
POS_SMALL = [(k[0],) + tuple(tuple(f(v) * f(2.0 ** -12) for v in part) for part in k[1:])
             for k in POS_KEYS]
POS_LARGE = [(k[0],) + tuple(tuple(f(v) * f(2.0 ** 13) for v in part) for part in k[1:])
             for k in POS_KEYS]
ROT_KEYS = [(0.0, 10.0, 3.0, -4.0), (0.6, 45.0, 20.0, 8.0), (1.5, -30.0, -6.0, 2.5),
            (2.25, 90.0, 1.0, -1.0)]
SWITCH_KEYS = [(0.0, 1.0), (0.4, 0.0), (1.0, float("nan")), (1.5, 0.0)]
STEPS = [0.3, 0.9, 1.1, 0.45, 2.5, 0.05]
# A track with one key returns false and keeps its value; loop words 0, 1 and 2.
POSITION_RUNS = [("kPositionNoLoop", POS_KEYS, 0.0), ("kPositionLoopToKey0", POS_KEYS, 1.0),
                 ("kPositionLoopToKey2", POS_KEYS, 3.0), ("kPositionFirstKeyLate", POS_LATE, 0.0),
                 ("kPositionTiny", POS_TINY, 1.0), ("kPositionSmall", POS_SMALL, 1.0),
                 ("kPositionLarge", POS_LARGE, 1.0)]
# Rotation values scaled below the smallest normal (as the C++ test scales
# its floats by 2^-128).
ROT_TINY = [(k[0],) + tuple(f(v) * f(2.0 ** -128) for v in k[1:]) for k in ROT_KEYS]
# And scaled to the ends of the range where a step needs no checks: 1 x 2^-16
# and 90 x 2^9.
ROT_SMALL = [(k[0],) + tuple(f(v) * f(2.0 ** -16) for v in k[1:]) for k in ROT_KEYS]
ROT_LARGE = [(k[0],) + tuple(f(v) * f(2.0 ** 9) for v in k[1:]) for k in ROT_KEYS]
ROTATION_RUNS = [("kRotationNoLoop", ROT_KEYS, 0.0), ("kRotationLoopToKey0", ROT_KEYS, 1.0),
                 ("kRotationLoopToKey1", ROT_KEYS, 2.0), ("kRotationTiny", ROT_TINY, 1.0),
                 ("kRotationSmall", ROT_SMALL, 1.0), ("kRotationLarge", ROT_LARGE, 1.0)]
SWITCH_RUNS = [("kSwitchNoLoop", SWITCH_KEYS, 0.0), ("kSwitchLoopToKey1", SWITCH_KEYS, 2.0)]
MAT_A = [[0.8, -0.6, 0.0, 0.0], [0.6, 0.8, 0.0, 0.0], [0.0, 0.0, 1.0, 0.0], [3.5, -2.25, 7.0, 1.0]]
MAT_B = [[0.36, 0.48, -0.8, 0.0], [-0.8, 0.6, 0.0, 0.0], [0.48, 0.64, 0.6, 0.0],
         [-1.5, 0.1, 2.2, 1.0]]
CAMERA = (3.3, -1.7, 8.1, 1.0)
OBJECT = (0.25, 2.5, -1.125, 1.0)


def emit():
    out = ["// Generated by ni_track_model.py (numpy float32); do not edit.", "#pragma once",
           "#include <array>", "#include <cstdint>", "", "namespace tovik::ni_track_expected {", ""]
    def emit_runs(comment, cls, runs, width, row):
        out.append(comment)
        for name, keys, loop in runs:
            t = cls(keys, loop)
            rows = []
            for dt in STEPS:
                rows.append("{%s}" % ", ".join(row(t.step(dt), t)))
            out.append("inline constexpr std::array<std::array<std::uint32_t, %d>, %d> %s{{%s}};"
                       % (width, len(rows), name, ", ".join(rows)))

    hexa = lambda v: "0x%08x" % bits(v)
    emit_runs("// Per step: changed, time bits, x, y, z, w bits.", Position, POSITION_RUNS, 6,
              lambda ch, t: [str(int(ch)), hexa(t.time)] + [hexa(v) for v in t.value])
    emit_runs("// Per step: changed, time bits, value bits, active.", Rotation, ROTATION_RUNS, 4,
              lambda ch, t: [str(int(ch)), hexa(t.time), hexa(t.value), str(int(t.active))])
    emit_runs("// Per step: changed, time bits, state.", Switch, SWITCH_RUNS, 3,
              lambda ch, t: [str(int(ch)), hexa(t.time), str(int(t.state))])

    def matrix(name, m):
        out.append("inline constexpr std::array<std::uint32_t, 16> %s{%s};" % (
            name, ", ".join("0x%08x" % bits(v) for row in m for v in row)))

    matrix("kProduct", multiply_rows(MAT_A, MAT_B))
    matrix("kBillboard", billboard(CAMERA, OBJECT))
    # A billboard child of a translated parent: the object position is carried
    # through the parent's world first.
    carried = transform_point(OBJECT, MAT_B)
    matrix("kBillboardUnderParent", billboard(CAMERA, carried))
    # A child at (3.5, -2.25, 7) without rotation under a parent whose world is
    # MAT_B.
    child = [[1.0, 0, 0, 0], [0, 1.0, 0, 0], [0, 0, 1.0, 0], [3.5, -2.25, 7.0, 1.0]]
    matrix("kChildWorld", multiply_rows(child, MAT_B))
    out += ["", "}  // namespace tovik::ni_track_expected", ""]
    open("ni_track_expected.h", "w").write("\n".join(out))


if __name__ == "__main__":
    emit()
