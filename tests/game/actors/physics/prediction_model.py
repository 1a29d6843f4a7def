"""A float32 model of the actor's motion prediction, written with numpy.

Reads one step per line: 28 floats as 8-digit hex bit patterns (position,
previous position, velocity, acceleration, force, launch velocity, each x y z
w; mass, inverse mass, previous elapsed time; the elapsed time) and prints the
predicted record the same way (24 vectors' floats and the three scalars),
followed by the launched and acceleration-bounded flags. Each operation is
one float32 operation, in the order the integrator performs it.
"""
import sys

import numpy as np

f32 = np.float32


def bits(v):
    return "%08x" % int(np.array([v], dtype=np.float32).view(np.uint32)[0])


def from_bits(h):
    return np.array([int(h, 16)], dtype=np.uint32).view(np.float32)[0]


def vec(values):
    return np.array(values, dtype=np.float32)


def step(pos, prev, vel, acc, force, launch, mass, inverse_mass, previous_elapsed, x):
    with np.errstate(all="ignore"):
        launched = bool(np.any(launch != 0))
        b = f32(1) / x
        if launched:
            vel = vec([0, 0, 0, 0])
            acc = vec([0, 0, 0, 0])
            prev = pos.copy()
            force = (launch * mass) * b
        e = f32(1) if previous_elapsed == 0 else x / previous_elapsed
        k = inverse_mass * (x * x)
        new = (pos + (pos - prev) * e) + force * k
        prev = pos.copy()
        pos = new.copy()
        pos[3] = f32(1)
        clamped = False
        if not launched:
            a = ((pos - prev) * b - vel) * b
            if a[0] != 0 or a[1] != 0 or a[2] != 0:
                n = np.sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2])
                u = a * (f32(1) / n)
                u[3] = a[3]
                if n > f32(900):
                    d = (vel + (u * f32(900)) * x) * x
                    d[3] = f32(0)
                    prev = pos - d
                    clamped = True
        old = vel
        vel = (pos - prev) * b
        acc = (vel - old) * b
        force = vec([0, 0, 0, 0])
    return pos, prev, vel, acc, force, launch, launched, clamped


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        v = [from_bits(w) for w in words]
        pos, prev, vel, acc, force, launch = (vec(v[i:i + 4]) for i in range(0, 24, 4))
        mass, inverse_mass, previous_elapsed, x = v[24], v[25], v[26], v[27]
        pos, prev, vel, acc, force, launch, launched, clamped = step(
            pos, prev, vel, acc, force, launch, mass, inverse_mass, previous_elapsed, x)
        out = [bits(c) for part in (pos, prev, vel, acc, force, launch) for c in part]
        out += [bits(mass), bits(inverse_mass), bits(previous_elapsed)]
        out += [str(int(launched)), str(int(clamped))]
        print(" ".join(out))


if __name__ == "__main__":
    main()
