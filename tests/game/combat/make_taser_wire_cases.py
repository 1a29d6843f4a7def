#!/usr/bin/env python3
"""Writes air taser wire steps worked out by a numpy float32 model of the
console's arithmetic: every product, sum, difference and quotient rounded to
single precision in the order the console evaluates it.

A case is a random wire (1 to 70 nodes with random world and local
positions and velocities), a step time, a boost flag, a smoothing strength
and a tapered flag. The step is the springs (each interior node pulled back
toward the wire's line in x and z, its colour brightened with the pull) and
then the smoothing of the world positions (each node of the first part of
the wire, or of all of it, moved toward the middle of its neighbours, the
already smoothed one before it included)."""

import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from float32_model import Discard, add, bits, div, f32, mul, sub  # noqa: E402


def pull(offset, velocity, k, boost):
    a = mul(sub(f32(0), offset), k)
    if (a <= 0) != (velocity <= 0):
        a = mul(a, f32(2))
    if boost and abs(a) < f32(0.5):
        a = mul(a, f32(7))
    return a


def springs(wire, boost, dt):
    k = mul(f32(300), dt)
    for i in range(1, len(wire) - 1):
        node = wire[i]
        ax = pull(node["local"][0], node["velocity"][0], k, boost)
        brightness = abs(mul(f32(4), ax))
        if brightness < f32(0.8):
            brightness = f32(0.8)
        if brightness > f32(1.0):
            brightness = f32(1.0)
        node["colour"][0] = brightness
        node["colour"][1] = brightness
        node["velocity"][0] = add(node["velocity"][0], ax)
        az = pull(node["local"][2], node["velocity"][2], k, boost)
        node["velocity"][2] = add(node["velocity"][2], az)


def smooth(wire, strength, tapered):
    n = len(wire) - 1
    if tapered:
        n = int(div(f32(n), f32(2)))
    if n < 2:
        return
    base = mul(f32(0.99), strength)
    span = f32(n - 1)
    for i in range(1, n):
        before = wire[i - 1]["world"]
        after = wire[i + 1]["world"]
        node = wire[i]["world"]
        g = base
        if tapered:
            g = mul(g, div(f32(n - i), span))
        rest = sub(f32(1), g)
        for k in range(3):
            middle = div(add(before[k], after[k]), f32(2))
            node[k] = add(mul(g, middle), mul(rest, node[k]))


def point(rng, scale, w):
    return [f32(rng.uniform(-scale, scale)) for _ in range(3)] + [f32(w)]


def case(rng):
    count = rng.randint(1, 70)
    wire = []
    for _ in range(count):
        wire.append({
            "world": point(rng, 50.0, 1.0),
            "local": point(rng, 2.0, 1.0),
            "velocity": point(rng, 3.0, 0.0),
            "colour": [f32(0.65), f32(0.65), f32(1.0), f32(1.0)],
        })
    dt = f32(rng.choice([1.0 / 30.0, 1.0 / 60.0, rng.uniform(0.001, 0.1)]))
    boost = rng.random() < 0.5
    strength = f32(rng.choice([1.0, 0.7, rng.uniform(0.1, 1.0)]))
    tapered = rng.random() < 0.5
    start = [{key: list(value) for key, value in node.items()} for node in wire]
    springs(wire, boost, dt)
    smooth(wire, strength, tapered)
    return start, dt, boost, strength, tapered, wire


def main():
    rng = random.Random(20261219)
    cases = []
    while len(cases) < 80:
        try:
            cases.append(case(rng))
        except Discard:
            continue
    words = [len(cases)]
    for start, dt, boost, strength, tapered, wire in cases:
        words += [len(start), bits(dt), int(boost), bits(strength), int(tapered)]
        for node in start:
            words += [bits(x) for key in ("world", "local", "velocity") for x in node[key]]
        for node in wire:
            words += [bits(x) for key in ("world", "local", "velocity", "colour") for x in node[key]]
    out = ["// Written by make_taser_wire_cases.py; do not edit.",
           "#include <cstddef>", "#include <cstdint>", "", "namespace tovik::test {", "",
           "extern const std::uint32_t kTaserWireWords[];",
           "extern const std::size_t kTaserWireWordCount;", "",
           "const std::uint32_t kTaserWireWords[] = {"]
    for i in range(0, len(words), 8):
        out.append("    " + ", ".join("0x%08xu" % w for w in words[i:i + 8]) + ",")
    out += ["};", "const std::size_t kTaserWireWordCount = %d;" % len(words), "",
            "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
