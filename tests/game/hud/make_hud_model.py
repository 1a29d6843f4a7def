#!/usr/bin/env python3
"""Works out, with a numpy float32 model of the console's arithmetic (IEEE
single precision, every product, sum, difference and quotient flushed to a
signed zero below the smallest normal, 1/0 the largest finite float), where
the HUD puts radar blips and map sprites for random objects, cameras and
radar scales, the vertices of random bullet tracers and the times of random
meter fills, written from the HUD's rules alone. Writes the cases and the
results as bit patterns for the test to compare with. Run at build time:
    python3 make_hud_model.py OUTPUT.cpp
"""

import sys

import os

import numpy as np

# The flushing float32 operations of the interface-element key model.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
from make_ie_key_model import FLT_MAX, F32, add, flush, mul, sub  # noqa: E402

SEED = 0x4D_0B11


def div(a, b):
    if F32(b) == 0:
        if F32(a) == 0:
            return F32(FLT_MAX)
        negative = np.signbit(F32(a)) != np.signbit(F32(b))
        return F32(-FLT_MAX) if negative else F32(FLT_MAX)
    return flush(F32(a) / F32(b))


def root(x):
    return flush(np.sqrt(np.abs(F32(x))))


def bits(x):
    return int(np.array([x], dtype=np.float32).view(np.uint32)[0])


def int_to_float(value):
    """Magnitudes over 24 significant bits are cut toward zero."""
    magnitude = abs(value)
    if magnitude.bit_length() > 24:
        drop = magnitude.bit_length() - 24
        magnitude = (magnitude >> drop) << drop
    return F32(-magnitude if value < 0 else magnitude)


def dot3(a, b):
    return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]))


def radar_view(camera, player):
    def flat(row):
        c = [F32(row[0]), F32(row[1]), F32(0), F32(row[3])]
        factor = div(F32(1), root(add(add(mul(c[0], c[0]), mul(c[1], c[1])), mul(c[2], c[2]))))
        return [mul(c[0], factor), mul(c[1], factor), mul(c[2], factor), c[3]]

    c0, c1 = flat(camera[0]), flat(camera[1])
    p = player[3]
    if p[0] == 0 and p[1] == 0 and p[2] == 0:
        last = [F32(0), F32(0), F32(0), F32(p[3])]
    else:
        last = [-dot3(p, c0), -dot3(p, c1), -F32(p[2]), F32(p[3])]
    return [[c0[0], c1[0], F32(0), c0[3]], [c0[1], c1[1], F32(0), c1[3]],
            [F32(0), F32(0), F32(1), F32(0)], last]


def blip(view, position, facing, radius, inner_distance, inner_scale):
    def through(j):
        s = mul(position[0], view[0][j])
        s = add(s, mul(position[1], view[1][j]))
        s = add(s, mul(position[2], view[2][j]))
        return add(s, mul(position[3], view[3][j]))

    x, y = through(0), through(1)
    length = root(add(mul(x, x), mul(y, y)))
    r = int_to_float(radius)
    if length <= inner_distance:
        factor = div(mul(inner_scale, r), add(mul(sub(inner_scale, F32(1)), length), inner_distance))
    else:
        factor = div(r, length)
    f0 = dot3(facing, [view[0][0], view[1][0], view[2][0]])
    f1 = dot3(facing, [view[0][1], view[1][1], view[2][1]])
    return mul(factor, x), mul(factor, y), f0, f1


def map_sprite(world, scale):
    # The console's sine and cosine of the float -pi/2: -1 and the cosine
    # its single-precision kernel gives, 0xb33bbe2e (256 units above the
    # correctly rounded 0xb33bbd2e, its reduction keeping fewer bits of pi).
    s = F32(-1.0)
    c = np.array([0xB33BBE2E], dtype=np.uint32).view(np.float32)[0]
    x, y, z = F32(1), F32(0), F32(0)
    t = flush(F32(1) - c)
    txy, tyz, tzx = mul(mul(t, x), y), mul(mul(t, y), z), mul(mul(t, z), x)
    m00, m11, m22 = add(mul(mul(x, x), t), c), add(mul(mul(y, y), t), c), add(mul(mul(z, z), t), c)
    sz, sy, sx = mul(s, z), mul(s, y), mul(s, x)
    turn = [[m00, add(sz, txy), sub(tzx, sy), F32(0)], [sub(txy, sz), m11, add(sx, tyz), F32(0)],
            [add(sy, tzx), sub(tyz, sx), m22, F32(0)], [F32(0), F32(0), F32(0), F32(1)]]
    out = []
    for i in range(4):
        row = []
        for j in range(4):
            acc = mul(turn[i][0], world[0][j])
            for k in range(1, 4):
                acc = flush(F32(turn[i][k]) * F32(world[k][j]) + acc)
            row.append(acc)
        out.append(row)
    for i in range(3):
        for j in range(3):
            out[i][j] = mul(out[i][j], scale)
    return out


def tracer(frame):
    d, p = frame[1], frame[3]
    side = [mul(0.3, d[1]), mul(0.3, -d[0]), F32(0)]
    up = [mul(0.3, mul(d[0], d[2])), mul(0.3, mul(d[1], d[2])),
          mul(0.3, -add(mul(d[0], d[0]), mul(d[1], d[1])))]
    back = [sub(p[k], mul(8, d[k])) for k in range(4)]

    def offset(base, by, sign):
        return [add(base[k], by[k]) if sign > 0 else sub(base[k], by[k]) for k in range(3)] + [F32(base[3])]

    return (offset(p, side, 1) + offset(p, side, -1) + offset(back, side, 1) + offset(back, side, -1) +
            offset(p, up, 1) + offset(p, up, -1) + offset(back, up, 1) + offset(back, up, -1))


def meter(maximum, value):
    m, h = int_to_float(maximum), int_to_float(value)
    return mul(div(sub(m, h), m), 45)


def main():
    rng = np.random.default_rng(SEED)

    def vec(n, scale):
        v = rng.uniform(-scale, scale, n).astype(np.float32)
        # Some components tiny enough that their products flush.
        tiny = rng.random(n) < 0.15
        v[tiny] = (v[tiny] * F32(1e-25)).astype(np.float32)
        return [F32(a) for a in v]

    radar_lines = []
    for case in range(200):
        camera = [vec(4, 1.5) for _ in range(4)]
        player = [vec(4, 1.0) for _ in range(3)] + [vec(3, 400.0) + [F32(1)]]
        if case % 17 == 0:
            player[3] = [F32(0), F32(0), F32(0), F32(1)]
        if case % 23 == 0:
            camera[0] = [F32(0), F32(0), F32(2), F32(0.5)]  # straight up: zero length
        position = vec(3, 500.0) + [F32(1)]
        if case % 5 == 0:
            position = [mul(a, F32(1e-3)) for a in position[:3]] + [F32(1)]
        facing = vec(3, 1.0)
        radius = int(rng.integers(20, 120))
        inner_distance = F32(rng.uniform(50, 300))
        inner_scale = F32(rng.uniform(1.5, 6))
        view = radar_view(camera, player)
        x, y, f0, f1 = blip(view, position, facing, radius, inner_distance, inner_scale)
        world = [vec(4, 2.0) for _ in range(3)] + [vec(3, 300.0) + [F32(1)]]
        scale = F32(rng.uniform(0.01, 2.0))
        mapped = map_sprite(world, scale)

        def flat16(m):
            return ",".join(f"0x{bits(v):08x}u" for row in m for v in row)

        radar_lines.append(
            "{{" + flat16(camera) + "},{" + flat16(player) + "},{" + ",".join(f"0x{bits(v):08x}u" for v in position) +
            "},{" + ",".join(f"0x{bits(v):08x}u" for v in facing) + f"}},{radius},0x{bits(inner_distance):08x}u,"
            f"0x{bits(inner_scale):08x}u,{{" + flat16(view) + f"}},{{0x{bits(x):08x}u,0x{bits(y):08x}u}},"
            f"{{0x{bits(f0):08x}u,0x{bits(f1):08x}u}},{{" + flat16(world) + f"}},0x{bits(scale):08x}u,{{" +
            flat16(mapped) + "}}")

    tracer_lines = []
    for case in range(60):
        frame = [vec(4, 1.0) for _ in range(3)] + [vec(3, 300.0) + [F32(1)]]
        if case % 10 == 0:
            frame[1] = [F32(0), F32(0), F32(1), F32(0)]  # straight up: zero width
        positions = tracer(frame)
        tracer_lines.append("{{" + ",".join(f"0x{bits(v):08x}u" for row in frame for v in row) + "},{" +
                            ",".join(f"0x{bits(v):08x}u" for v in positions) + "}}")

    meter_lines = []
    for case in range(80):
        maximum = int(rng.integers(1, 400)) if case % 4 else int(rng.integers(1 << 24, 1 << 31))
        health = F32(rng.uniform(-50, min(maximum * 1.2, 2.1e9)))
        second_maximum = int(rng.integers(-300, 300)) or 7
        second_value = int(rng.integers(-(1 << 31), 1 << 31)) if case % 7 == 0 else int(rng.integers(0, 300))
        h = int(health)  # truncated toward zero
        meter_lines.append(
            f"{{0x{bits(health):08x}u,{maximum},{second_maximum},{second_value},"
            f"0x{bits(meter(maximum, h)):08x}u,0x{bits(meter(second_maximum, second_value)):08x}u}}")

    out = ["// Generated by make_hud_model.py: a numpy float32 model of the HUD's radar, map,",
           "// tracer and meter arithmetic.",
           "#include \"hud_model.h\"",
           "namespace tovik::test {",
           "const std::vector<RadarModelCase> kRadarModelCases = {" + ",\n".join(radar_lines) + "};",
           "const std::vector<TracerModelCase> kTracerModelCases = {" + ",\n".join(tracer_lines) + "};",
           "const std::vector<MeterModelCase> kMeterModelCases = {" + ",\n".join(meter_lines) + "};",
           "}  // namespace tovik::test"]
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
