#!/usr/bin/env python3
"""Works out, with a numpy float32 model of the console's arithmetic (IEEE
single precision, every product, sum and difference flushed to a signed zero
below the smallest normal, 1/0 the largest finite float of the zero's sign),
what interface-element key tracks write and what node bounds come out for
random ascending tracks and random evaluation times, and writes the cases
and results as bit patterns for the test to compare with. Run at build time:
    python3 make_ie_key_model.py OUTPUT.cpp
"""

import sys

import numpy as np

SEED = 0x1E_4E75
CASES = 160
TIMES = 12
F32 = np.float32
FLT_MAX = np.finfo(np.float32).max
SMALLEST_NORMAL = F32(2.0 ** -126)


def flush(x):
    x = F32(x)
    if x != 0 and abs(x) < SMALLEST_NORMAL:
        return F32(np.copysign(F32(0), x))
    return x


def mul(a, b):
    return flush(F32(a) * F32(b))


def add(a, b):
    return flush(F32(a) + F32(b))


def sub(a, b):
    return flush(F32(a) - F32(b))


def recip(d):
    if d == 0:
        return F32(-FLT_MAX) if np.signbit(d) else F32(FLT_MAX)
    return flush(F32(1) / F32(d))


class Track:
    """Keys are rows of (time, value...); the cursor persists between walks."""

    def __init__(self, keys):
        self.keys = keys
        self.cursor = 0


def walk(track, x):
    keys = track.keys
    n = len(keys)
    if n == 0:
        return None
    if x <= keys[0][0]:
        track.cursor = 0
        return list(keys[0][1:])
    if not x < keys[n - 1][0]:
        track.cursor = n - 1
        return list(keys[n - 1][1:])
    i = track.cursor
    assert 0 <= i < n
    while x < keys[i][0]:
        i -= 1
        assert i >= 0
    while True:
        assert i + 1 < n
        if not x > keys[i + 1][0]:
            break
        i += 1
    track.cursor = i
    lo, hi = keys[i], keys[i + 1]
    a = sub(x, lo[0])
    b = sub(hi[0], x)
    r = recip(sub(hi[0], lo[0]))
    return [mul(add(mul(lo[v], b), mul(hi[v], a)), r) for v in range(1, len(lo))]


def bounds(matrix, positions):
    m = [[matrix[r * 3 + c] for c in range(3)] for r in range(4)]

    def along(p, c):
        v = add(mul(p[0], m[0][c]), mul(p[1], m[1][c]))
        v = add(v, mul(p[2], m[2][c]))
        return add(v, m[3][c])

    min_x, max_x, min_z, max_z = F32(10000), F32(-10000), F32(10000), F32(-10000)
    for p in positions:
        x, z = along(p, 0), along(p, 2)
        min_x = x if x < min_x else min_x
        max_x = x if x > max_x else max_x
        min_z = z if z < min_z else min_z
        max_z = z if z > max_z else max_z
    if min_x > max_x or min_z > max_z:
        return [F32(0)] * 4
    return [min_x, min_z, sub(max_x, min_x), sub(max_z, min_z)]


def random_keys(rng, width, scale):
    count = int(rng.integers(0, 7))
    times = np.sort(rng.uniform(-20, 40, count).astype(np.float32))
    if count > 2 and rng.random() < 0.2:
        times[1] = times[2]  # two keys at one frame: ascending, not strictly
    keys = []
    for t in times:
        keys.append([F32(t)] + [F32(v) for v in (rng.uniform(-1, 1, width) * scale).astype(np.float32)])
    return keys


def bits(values):
    return [int(np.asarray(F32(v)).view(np.uint32)) for v in values]


def make_case(rng):
    scale = F32(rng.choice([1.0, 1e-37, 3e4, 1e30]))
    matrix = [F32(v) for v in rng.uniform(-3, 3, 12).astype(np.float32)]
    if rng.random() < 0.2:
        matrix = [mul(v, F32(1e-37)) for v in matrix]
    positions = [[F32(v) for v in rng.uniform(-2e4, 2e4, 3).astype(np.float32)] for _ in range(2)]
    start = bits(positions[0] + positions[1])
    vertex = [Track(random_keys(rng, 3, scale)) for _ in range(2)]
    diffuse = Track(random_keys(rng, 3, scale))
    scalars = [Track(random_keys(rng, 1, scale)) for _ in range(3)]  # OPACITY, ROT_Y, UVSCL_V
    all_times = [k[0] for t in vertex + [diffuse] + scalars for k in t.keys]
    times = []
    for _ in range(TIMES):
        pick = rng.random()
        if pick < 0.25 and all_times:
            times.append(F32(all_times[int(rng.integers(0, len(all_times)))]))
        else:
            times.append(F32(rng.uniform(-30, 50)))
    if rng.random() < 0.3:
        times[0] = F32(-1)  # a negative time leaves the tracks alone
    diffuse_now = [F32(1)] * 4
    rotation_y, uv_scale_v = F32(0), F32(1)
    expected = []
    for x in times:
        if not x < 0:
            for s, track in enumerate(vertex):
                values = walk(track, x)
                if values is not None:
                    positions[s] = values
            values = walk(diffuse, x)
            if values is not None:
                diffuse_now[0:3] = values
            values = walk(scalars[0], x)
            if values is not None:
                diffuse_now[3] = values[0]
            values = walk(scalars[1], x)
            if values is not None:
                rotation_y = values[0]
            values = walk(scalars[2], x)
            if values is not None:
                uv_scale_v = values[0]
        expected += bits(positions[0] + positions[1] + diffuse_now + [rotation_y, uv_scale_v])
        expected += bits(bounds(matrix, positions))
    return {
        "matrix": bits(matrix),
        "positions": start,
        "tracks": [flat(t.keys) for t in vertex + [diffuse] + scalars],
        "times": bits(times),
        "expected": expected,
    }


def flat(keys):
    return bits([v for key in keys for v in key])


def main():
    rng = np.random.default_rng(SEED)
    cases = []
    with np.errstate(all="ignore"):
        for _ in range(CASES):
            cases.append(make_case(rng))

    def array(values):
        return "{" + ",".join(f"0x{v:08x}u" for v in values) + "}"

    lines = ["// Generated by make_ie_key_model.py: key tracks, evaluation times and the",
             "// values and bounds a numpy float32 model of the console works out for them.",
             "#include \"ie_key_model.h\"",
             "namespace tovik::test {",
             "using Words = std::vector<std::uint32_t>;",
             "const std::vector<IeKeyModelCase> kIeKeyModelCases = {"]
    for case in cases:
        tracks = "{{" + ",".join("Words" + array(t) for t in case["tracks"]) + "}}"
        lines.append("{" + ",".join([array(case["matrix"]), array(case["positions"]), tracks,
                                     array(case["times"]), array(case["expected"])]) + "},")
    lines.append("};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
