#!/usr/bin/env python3
"""Writes thrown-item flights and throw arcs worked out by a numpy float32
model of the console's arithmetic: every product, sum, difference and
quotient rounded to single precision in the order the console evaluates it.

Flights: an item of hold class 1 (a grenade spinning about its own axes), 2 or
7 (a star: spinning about z, the lift added to gravity and the world's gravity
z written back, a damage record for each floor hit) and damage type 0 with a
long fuse, launched at random over a floor at z = 0 (a level hit where a step's segment crosses
the plane from above, normal +z) whose actors are never hit; it integrates
with position history, bounces off the floor (tangential halves, normal
reverses and halves), comes to rest after a hit shorter than 0.2, and ends
with kinds 12 and 13 once it falls below z = -1000 (launches below the floor
never meet it). Arcs: the start point beside the aim and the half-width from
the aim direction, then points at 0.1 s steps from a random velocity until the
arc comes down to the target's height."""

import os
import random
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))

from float32_model import BIG, Discard, add, bits, chk, div, f32, mul, sub  # noqa: E402


def vadd(a, b):
    return [add(a[i], b[i]) for i in range(4)]


def vsub(a, b):
    return [sub(a[i], b[i]) for i in range(4)]


def vscale(v, s):
    return [mul(v[i], s) for i in range(4)]


def cross(a, b):
    return [sub(mul(b[2], a[1]), mul(a[2], b[1])), sub(mul(b[0], a[2]), mul(a[0], b[2])),
            sub(mul(b[1], a[0]), mul(a[1], b[0])), f32(0)]


def length2(v):
    return add(mul(v[2], v[2]), add(mul(v[1], v[1]), mul(v[0], v[0])))


def normalize(v):
    l2 = length2(v)
    f = BIG if l2 == 0 else div(f32(1), chk(np.sqrt(abs(l2))))
    return [mul(v[0], f), mul(v[1], f), mul(v[2], f), v[3]]


def transform(v, m):
    return [add(add(add(mul(v[0], m[0][i]), mul(v[1], m[1][i])), mul(v[2], m[2][i])),
                mul(v[3], m[3][i])) for i in range(4)]


C = [0x3D2AAAAA, 0xBAB60B60, 0x37D00D00, 0xB493F27B, 0x310F74F5, 0xAD47D74E]
S = [0xBE2AAAAA, 0x3C088889, 0xB9500D01, 0x3638EF1A, 0xB2D72F34, 0x2F2EC9D2]


def from_bits(b):
    return np.array([b], dtype=np.uint32).view(np.float32)[0]


def mag(x):
    return bits(x) & 0x7FFFFFFF


def kernel_cos(x):
    """The console's cosine for |x| up to pi/4 (the spin angles of one step)."""
    ix = mag(x)
    if ix < 0x32000000:
        return f32(1)
    c = [from_bits(b) for b in C]
    z = mul(x, x)
    r = mul(add(mul(add(mul(add(mul(add(mul(add(mul(c[5], z), c[4]), z), c[3]), z), c[2]), z), c[1]), z),
                c[0]), z)
    tail = sub(mul(z, r), mul(x, f32(0)))
    if ix < 0x3E99999A:
        return sub(f32(1), sub(mul(f32(0.5), z), tail))
    qx = from_bits(0x3E900000) if ix > 0x3F480000 else from_bits(ix - 0x01000000)
    return sub(sub(f32(1), qx), sub(sub(mul(f32(0.5), z), qx), tail))


def kernel_sin(x):
    if mag(x) < 0x32000000:
        return x
    s = [from_bits(b) for b in S]
    z = mul(x, x)
    v = mul(z, x)
    r = add(mul(add(mul(add(mul(add(mul(s[5], z), s[4]), z), s[3]), z), s[2]), z), s[1])
    return add(x, mul(v, add(s[0], mul(z, r))))


def bits4(v):
    return "{" + ", ".join("0x%08xu" % bits(x) for x in v) + "}"


class Item:
    def __init__(self, start, velocity, hold, spin_y):
        self.pos = list(start)
        self.prev = [f32(0), f32(0), f32(0), f32(1)]
        self.vel = [f32(0)] * 4
        self.acc = [f32(0)] * 4
        self.force = [f32(0)] * 4
        self.launch = list(velocity)
        self.inv_mass = div(f32(1), f32(2))
        self.prev_dt = f32(0)
        self.sound = f32(0)
        self.done = 0
        self.resting = 0
        self.first = True
        self.fuse = f32(1000)
        one, zero = f32(1), f32(0)
        self.orient = [[one, zero, zero, zero], [zero, one, zero, zero],
                       [zero, zero, one, zero], list(start)]
        self.hold = hold
        self.spin_rates = {1: [f32(-1), spin_y, f32(3)], 7: [zero, zero, f32(10)]}.get(hold, [zero] * 3)

    def advance(self, k, s, q):
        t = vscale(vsub(self.pos, self.prev), k)
        u = vadd(t, self.pos)
        g = vscale(self.force, mul(s, self.inv_mass))
        new = vadd(g, u)
        self.prev = self.pos
        self.pos = [new[0], new[1], new[2], f32(1)]
        old = self.vel
        self.vel = vscale(vsub(self.pos, self.prev), q)
        self.acc = vscale(vsub(self.vel, old), q)

    def spin(self, dt):
        ax, ay, az = (mul(dt, r) for r in self.spin_rates)
        cx, sx = kernel_cos(ax), kernel_sin(ax)
        cy, sy = kernel_cos(ay), kernel_sin(ay)
        cz, sz = kernel_cos(az), kernel_sin(az)
        turn = [[sub(mul(cz, cy), mul(mul(sz, sy), sx)), add(mul(mul(cz, sy), sx), mul(sz, cy)),
                 mul(-cx, sy), f32(0)],
                [mul(-sz, cx), mul(cz, cx), sx, f32(0)],
                [add(mul(mul(sz, cy), sx), mul(cz, sy)), sub(mul(sz, sy), mul(mul(cz, cy), sx)),
                 mul(cx, cy), f32(0)],
                [f32(0), f32(0), f32(0), f32(1)]]
        m = [list(r) for r in self.orient]
        m[3] = list(self.pos)
        self.orient = [transform(turn[i], m) for i in range(4)]

    def step(self, dt, gravity):
        events = []
        if self.done:
            return events
        if self.resting:
            self.sound = add(self.sound, dt)
            self.fuse = sub(self.fuse, dt)
            return events
        history_dt = dt if self.first else self.prev_dt
        # The integration up to the world query.
        self.sound = add(self.sound, dt)
        g = list(gravity)
        if self.hold == 7:
            g[2] = add(g[2], f32(10))
        if self.first:
            self.launch = vscale(self.launch, dt)
            self.prev = vsub(self.pos, self.launch)
            self.force = vadd(self.force, vscale(g, f32(2)))
            self.prev_dt = dt
            self.first = False
        dt2 = mul(dt, dt)
        inv = div(f32(1), dt)
        ratio = div(dt, self.prev_dt)
        self.prev_dt = dt
        carried = vscale(vsub(self.pos, self.prev), ratio)
        new = vadd(vadd(self.pos, carried), vscale(self.force, mul(self.inv_mass, dt2)))
        new[3] = f32(1)
        old_pos, old_vel = self.pos, self.vel
        self.prev = old_pos
        self.pos = new
        d = vsub(self.pos, self.prev)
        self.vel = vscale(d, inv)
        self.acc = vscale(vsub(self.vel, old_vel), inv)
        if self.hold == 7:
            gravity[2] = sub(g[2], f32(10))
        d[3] = f32(0)
        # The flight carries on.
        dt2 = mul(dt, dt)
        inv = div(f32(1), dt)
        k = div(dt, history_dt)
        if self.prev[2] < f32(-1000):
            self.done = 1
            return [12, 13]
        origin = list(self.prev)
        origin[3] = f32(1)
        events.append(0)
        end = f32(origin[2] + d[2])
        if origin[2] >= 0 and end < 0:
            if self.hold == 7:
                events.append(2)
            if length2(d) < mul(f32(0.2), f32(0.2)):
                self.resting = 1
            self.pos = list(self.prev)
            n = [f32(0), f32(0), f32(1), f32(0)]
            axis = [f32(0), f32(0), f32(1), f32(1)] if abs(n[2]) <= 0.5 else [f32(1), f32(0), f32(0), f32(1)]
            t1 = normalize(cross(n, axis))
            t2 = normalize(cross(n, t1))
            nn = normalize(cross(t1, t2))

            def along(t):
                return add(add(add(mul(d[0], t[0]), mul(d[1], t[1])), mul(d[2], t[2])), mul(d[3], f32(0)))

            local = [mul(along(t1), f32(0.5)), mul(along(t2), f32(0.5)), mul(along(nn), f32(-0.5)),
                     mul(d[3], f32(1))]
            e = [f32(0), f32(0), f32(0), f32(1)]
            r = [add(add(add(mul(local[0], t1[i]), mul(local[1], t2[i])), mul(local[2], nn[i])),
                     mul(local[3], e[i])) for i in range(4)]
            self.prev = vsub(self.pos, r)
            self.advance(k, dt2, inv)
            if self.sound > f32(0.5):
                events += [3, 4]
                self.sound = f32(0)
        else:
            events.append(1)
        self.spin(dt)
        self.fuse = sub(self.fuse, dt)
        return events


def flight_case(rng):
    below = rng.random() < 0.25
    if below:
        start = [f32(rng.uniform(-5, 5)), f32(rng.uniform(-5, 5)), f32(rng.uniform(-996, -990)), f32(1)]
    else:
        start = [f32(rng.uniform(-5, 5)), f32(rng.uniform(-5, 5)), f32(rng.uniform(0.3, 6)), f32(1)]
    velocity = [f32(rng.uniform(-8, 8)), f32(rng.uniform(-8, 8)), f32(rng.uniform(-6, 9)), f32(0)]
    gravity = [f32(0), f32(0), f32(rng.uniform(-24, -5)), f32(0)]
    hold = rng.choice([1, 2, 7])
    spin_y = f32(rng.uniform(-2, 2))
    item = Item(start, velocity, hold, spin_y)
    gravity0 = list(gravity)
    steps = []
    rested = 0
    for _ in range(rng.randint(60, 160)):
        dt = rng.choice([f32(1.0 / 30), f32(1.0 / 60), f32(rng.uniform(0.008, 0.05))])
        kinds = item.step(dt, gravity)
        steps.append((dt, list(item.pos), list(item.prev), list(item.vel), [list(r) for r in item.orient],
                      item.sound, item.resting, item.done, kinds, gravity[2]))
        rested += item.resting
        if item.done or rested > 3:
            break
    if below and not item.done:
        raise Discard()
    return hold, spin_y, start, velocity, gravity0, steps


def arc_case(rng):
    origin = [f32(rng.uniform(-20, 20)), f32(rng.uniform(-20, 20)), f32(rng.uniform(0, 4)), f32(1)]
    target = [f32(origin[0] + rng.uniform(-30, 30)), f32(origin[1] + rng.uniform(-30, 30)),
              f32(origin[2] + rng.uniform(-5, 5)), f32(1)]
    if rng.random() < 0.1:
        target = [origin[0], origin[1], f32(origin[2] + rng.uniform(-5, 5)), f32(1)]
    velocity = [f32(rng.uniform(-12, 12)), f32(rng.uniform(-12, 12)), f32(rng.uniform(-2, 14)), f32(0)]
    gravity = [f32(0), f32(0), f32(rng.uniform(-14, -6)), f32(0)]
    n = normalize(vsub(target, origin))
    one, zero = f32(1), f32(0)
    side = [sub(mul(n[1], one), mul(n[2], zero)), sub(mul(zero, n[2]), mul(n[0], one)),
            sub(mul(zero, n[0]), mul(n[1], zero)), zero]
    start = vadd(origin, vscale(side, f32(1)))
    half = vscale(side, div(f32(0.6), f32(3.0)))
    dt = div(f32(1), f32(10))
    dt2 = mul(dt, dt)
    previous = vsub(start, vscale(velocity, dt))
    g = [add(x, f32(0)) for x in gravity]
    current = list(start)
    points = [list(start)]
    while True:
        new = [add(mul(g[i], dt2), sub(mul(current[i], f32(2)), previous[i])) for i in range(4)]
        previous = current
        current = [new[0], new[1], new[2], f32(1)]
        points.append(current)
        if len(points) > 5000:
            raise Discard()
        if sub(new[2], previous[2]) < 0 and target[2] >= new[2]:
            break
    return origin, target, velocity, gravity, start, half, points


def main():
    # One flat stream of 32-bit words (floats as their bit patterns), which
    # throw_model_cases.cpp reads into the cases: a plain array compiles in a
    # moment where nested initialiser lists took minutes.
    rng = random.Random(0x7A0144)
    words = []
    flights = []
    while len(flights) < 45:
        try:
            flights.append(flight_case(rng))
        except Discard:
            continue
    words.append(len(flights))
    for hold, spin_y, start, velocity, gravity0, steps in flights:
        words += [hold, bits(spin_y)] + [bits(x) for x in start + velocity + gravity0] + [len(steps)]
        for dt, pos, prev, vel, orient, sound, resting, done, kinds, gz in steps:
            words += [bits(dt)] + [bits(x) for x in pos + prev + vel] + [bits(x) for r in orient for x in r]
            words += [bits(sound), resting, done, len(kinds)] + [k & 0xFFFFFFFF for k in kinds] + [bits(gz)]
    arcs = []
    while len(arcs) < 40:
        try:
            arcs.append(arc_case(rng))
        except Discard:
            continue
    words.append(len(arcs))
    for origin, target, velocity, gravity, start, half, points in arcs:
        words += [bits(x) for x in origin + target + velocity + gravity + start + half] + [len(points)]
        words += [bits(x) for p in points for x in p]
    out = ["// Written by make_throw_model_cases.py; do not edit.",
           "#include <cstddef>", "#include <cstdint>", "", "namespace tovik::test {", "",
           "extern const std::uint32_t kThrowModelWords[];", "extern const std::size_t kThrowModelWordCount;", "",
           "const std::uint32_t kThrowModelWords[] = {"]
    for i in range(0, len(words), 8):
        out.append("    " + ", ".join("0x%08xu" % w for w in words[i:i + 8]) + ",")
    out += ["};", "const std::size_t kThrowModelWordCount = %d;" % len(words), "", "}  // namespace tovik::test", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
