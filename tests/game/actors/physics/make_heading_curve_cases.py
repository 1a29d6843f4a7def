"""Writes heading_curve_cases.cpp: chains of heading-curve steps (a target
with a segment duration, then advances by random elapsed times, sometimes a
retarget with a negative duration) with the curve a float32 numpy model of
the shorter-arc Hermite segment gives after each step.

Usage: make_heading_curve_cases.py OUTPUT
"""
import sys

import numpy as np

f32 = np.float32
PI = f32(3.14159274)
TWO_PI = f32(6.28318548)
FIELDS = ("previous", "value", "velocity", "target", "damping", "start_value",
          "start_tangent", "end_value", "end_tangent", "duration", "inverse_duration",
          "remaining")


def wrap(x):
    x = f32(x)
    while x > PI or x < -PI:
        x = f32(x - TWO_PI) if x > PI else f32(x + TWO_PI)
    return x


def set_target(c, target, duration):
    c = dict(c)
    target, duration = f32(target), f32(duration)
    if duration >= 0:
        k = f32(c["inverse_duration"] * duration)
        c["start_tangent"] = f32(c["start_tangent"] * k)
        c["end_tangent"] = f32(c["end_tangent"] * k)
        c["duration"] = duration
        c["inverse_duration"] = f32(0) if duration == 0 else f32(f32(1) / duration)
        c["remaining"] = duration
    c["target"] = target
    return c


def hermite(c, left):
    s = f32(1) if c["duration"] == 0 else f32(c["inverse_duration"] * f32(c["duration"] - left))
    s2 = f32(s * s)
    s3 = f32(s2 * s)
    h00 = f32(f32(f32(2) * s3 - f32(3) * s2) + f32(1))
    h01 = f32(f32(3) * s2 - f32(2) * s3)
    h10 = f32(f32(s3 - f32(2) * s2) + s)
    h11 = f32(s3 - s2)
    inner = f32(f32(c["end_value"] * h01) + f32(c["start_value"] * h00))
    inner = f32(f32(c["start_tangent"] * h10) + inner)
    return f32(f32(c["end_tangent"] * h11) + inner)


def advance(c, dt):
    dt = f32(dt)
    n = dict(c)
    if c["remaining"] == c["duration"] and c["duration"] > 0:
        n["target"] = f32(c["value"] + wrap(f32(c["target"] - c["value"])))
        n["start_value"] = c["value"]
        n["start_tangent"] = f32(c["velocity"] * c["duration"])
        n["end_value"] = n["target"]
        n["end_tangent"] = f32(c["duration"] * f32(0))
        n["inverse_duration"] = f32(f32(1) / c["duration"])
    elif c["remaining"] != 0:
        n["target"] = f32(c["end_value"] + wrap(f32(c["target"] - c["end_value"])))
        n["end_value"] = n["target"]
        n["end_tangent"] = f32(0)
    left = max(f32(c["remaining"] - dt), f32(0))
    v = n["target"] if left == 0 else hermite(n, left)
    keep = max(f32(f32(1) - f32(n["damping"] * dt)), f32(0))
    n["velocity"] = f32(keep * f32(wrap(f32(v - c["value"])) * f32(f32(1) / dt)))
    n["previous"] = c["value"]
    n["value"] = v
    n["remaining"] = left
    return n, bool(c["remaining"] > 0 and left == 0)


def fmt(x):
    return repr(float(f32(x))) + "f"


def main():
    rng = np.random.default_rng(20261217)
    rows = []
    for chain in range(40):
        c = {k: f32(0) for k in FIELDS}
        c["damping"] = f32(rng.choice([0.0, 2.0, 15.0]))
        c["value"] = f32(rng.uniform(-3.1, 3.1))
        c["velocity"] = f32(rng.uniform(-2, 2))
        c = set_target(c, rng.uniform(-6, 6), rng.choice([0.0, 0.33, 1.0, rng.uniform(0.05, 2)]))
        for step in range(12):
            before = c
            if step == 4 and chain % 3 == 0:
                target = f32(rng.uniform(-6, 6))
                c = set_target(c, target, -1.0)
                rows.append((chain, step, 1, target, before, c, False))
                continue
            dt = f32(rng.uniform(0.005, 0.2))
            c, ended = advance(c, dt)
            rows.append((chain, step, 0, dt, before, c, ended))
    with open(sys.argv[1], "w") as out:
        out.write('#include "heading_curve_cases.h"\n\nnamespace tovik::test {\n\n')
        out.write("const HeadingCurveCase kHeadingCurveCases[] = {\n")
        for chain, step, kind, a, before, c, ended in rows:
            out.write("    {%d, %d, %d, %s,\n     {%s},\n     {%s}, %s},\n" % (
                chain, step, kind, fmt(a), ", ".join(fmt(before[k]) for k in FIELDS),
                ", ".join(fmt(c[k]) for k in FIELDS), "true" if ended else "false"))
        out.write("};\n\nconst std::size_t kHeadingCurveCaseCount = %d;\n\n" % len(rows))
        out.write("}  // namespace tovik::test\n")


if __name__ == "__main__":
    main()
