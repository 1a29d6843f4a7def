#!/usr/bin/env python3
"""Checks tremor sampling frame by frame against a numpy float32 model:
every step single precision, a denormal result flushed to a zero of its
sign, the time fade over the last third of the duration, the distance fade
between the inner and outer radius, the clamped total, the camera amount and
the randomised rumble. Case layout (32-bit words): tremor count n, frame
count m, camera factor, minimum rumble, maximum rumble, random fraction,
camera x y z w, dt, n tremors of 9 words (duration, elapsed, inner, outer,
strength, x y z w), then per frame the random integer drawn and the
system's total, camera amount, rumble, rumble byte and live count."""

import sys

import numpy as np

F = np.float32
np.seterr(all="ignore")


def fl(x):
    x = F(x)
    b = np.array([x], dtype=F).view(np.uint32)[0]
    if not np.isfinite(x):
        raise ValueError("non-finite arithmetic")
    if (b & 0x7F800000) == 0:
        return np.array([b & 0x80000000], dtype=np.uint32).view(F)[0]
    return x


def add(a, b):
    return fl(F(a) + F(b))


def sub(a, b):
    return fl(F(a) - F(b))


def mul(a, b):
    return fl(F(a) * F(b))


def div(a, b):
    if F(b) == 0:
        raise ValueError("division by zero")
    return fl(F(a) / F(b))


def int_to_float(v):
    # The console conversion keeps the 24 most significant bits (truncation).
    m = abs(int(v))
    bits = m.bit_length()
    if bits > 24:
        m &= ~((1 << (bits - 24)) - 1)
    return F(-m) if v < 0 else F(m)


def sample(tremors, dt, cam, settings, rnd):
    total = F(0)
    alive = []
    for t in tremors:
        duration, elapsed, inner, outer, strength = t[:5]
        pos = t[5:9]
        e = add(elapsed, dt)
        if e > duration:
            continue
        dx, dy, dz = sub(cam[0], pos[0]), sub(cam[1], pos[1]), sub(cam[2], pos[2])
        sub(cam[3], pos[3])
        d = fl(np.sqrt(abs(add(mul(dz, dz), add(mul(dy, dy), mul(dx, dx))))))
        s = strength
        third = div(duration, 3)
        remaining = sub(duration, e)
        if third > remaining:
            s = mul(s, div(remaining, third))
        if not d < inner:
            fade = div(sub(outer, d), sub(outer, inner))
            s = mul(s, fade) if d < outer else F(0)
        total = add(total, s)
        alive.append([duration, e, inner, outer, strength] + list(pos))
    tremors[:] = alive
    factor, lo, hi, frac = settings
    f = total if total < F(1) else F(1)
    camera = mul(f, factor)
    if not f > 0:
        return f, camera, 0, 0
    u = mul(f, frac)
    r = int_to_float(rnd)
    g = add(f, sub(mul(div(r, F(2147483648.0)), u), u))
    span = ((hi - lo + 2**31) % 2**32) - 2**31
    v = add(mul(g, int_to_float(span)), int_to_float(lo))
    if abs(v) >= F(2147483648.0):
        raise ValueError("cvt.w.s outside the integer range")
    return f, camera, int(np.trunc(v)), 1


def main():
    words = np.fromfile(sys.argv[1], dtype=np.uint32)
    i = 0
    cases = frames_checked = wrong = 0
    while i < len(words):
        n, m = int(words[i]), int(words[i + 1])
        fw = words[i + 2:i + 14].view(F)
        iw = words[i + 2:i + 14].view(np.int32)
        settings = (fw[0], int(iw[1]), int(iw[2]), fw[3])
        cam = [fw[4], fw[5], fw[6], fw[7]]
        dt = fw[8]
        i += 11
        tremors = []
        for _ in range(n):
            tremors.append(list(words[i:i + 9].view(F)))
            i += 9
        for frame in range(m):
            rnd = int(words[i:i + 1].view(np.int32)[0])
            got = words[i + 1:i + 6]
            i += 6
            total, camera, rumble, byte = sample(tremors, dt, cam, settings, rnd)
            expected = [np.array([total], dtype=F).view(np.uint32)[0],
                        np.array([camera], dtype=F).view(np.uint32)[0],
                        np.uint32(rumble & 0xFFFFFFFF) if byte else got[2], byte, len(tremors)]
            if [int(x) for x in expected] != [int(x) for x in got]:
                wrong += 1
                if wrong <= 5:
                    print("case %d frame %d: model %s, system %s" %
                          (cases, frame, [hex(int(x)) for x in expected], [hex(int(x)) for x in got]))
            frames_checked += 1
        cases += 1
    if wrong:
        print("%d of %d frames differ" % (wrong, frames_checked))
        return 1
    if frames_checked == 0:
        print("reference: no frame was written")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
