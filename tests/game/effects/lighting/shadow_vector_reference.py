#!/usr/bin/env python3
"""Checks the shadow pass's look-at matrices, projector frames, clip
matrices, clip box codes, depth fog and silhouette levels that the test
wrote against a numpy float32 model of the console's arithmetic: single
precision, separate multiplies and adds, every listed result with a
denormal flushed to a zero of its sign.

Each case is 96 32-bit words: 36 inputs then 60 results (see the test)."""

import sys

import numpy as np

F = np.float32
WORDS = 96
np.seterr(all="ignore")


def flush(x):
    x = np.asarray(x, dtype=F)
    b = x.view(np.uint32)
    tiny = (b & 0x7F800000) == 0
    return np.where(tiny, (b & 0x80000000).view(F), x).astype(F)


def mul(a, b):
    return flush(F(a) * F(b))


def add(a, b):
    return flush(F(a) + F(b))


def sub(a, b):
    return flush(F(a) - F(b))


def div(a, b):
    return flush(F(a) / F(b))


def zero(x):
    return (np.asarray(x, dtype=F).view(np.uint32) << 1) == 0


def transform(v, m):
    """v (n, 4) times m (n, 16), each first product and running sum flushed."""
    out = []
    for j in range(4):
        s = mul(v[:, 0], m[:, j])
        s = flush(v[:, 1] * m[:, 4 + j] + s)
        s = flush(v[:, 2] * m[:, 8 + j] + s)
        s = flush(v[:, 3] * m[:, 12 + j] + s)
        out.append(s)
    return np.stack(out, axis=1)


def rotate(v, m, w):
    out = []
    for j in range(3):
        s = mul(v[:, 0], m[:, j])
        s = flush(v[:, 1] * m[:, 4 + j] + s)
        s = flush(v[:, 2] * m[:, 8 + j] + s)
        out.append(s)
    out.append(w)
    return np.stack(out, axis=1)


def dot3(a, b):
    return add(mul(a[:, 2], b[:, 2]), add(mul(a[:, 1], b[:, 1]), mul(a[:, 0], b[:, 0])))


def cross(u, v):
    x = flush(mul(v[:, 2], u[:, 1]) - u[:, 2] * v[:, 1])
    y = flush(mul(v[:, 0], u[:, 2]) - v[:, 2] * u[:, 0])
    z = flush(mul(v[:, 1], u[:, 0]) - u[:, 1] * v[:, 0])
    return np.stack([x, y, z, np.zeros_like(x)], axis=1)


def normalize(v):
    q = dot3(v, v)
    bad = zero(q)
    r = div(F(1), np.sqrt(np.abs(np.where(bad, F(1), q))))
    out = np.stack([mul(v[:, 0], r), mul(v[:, 1], r), mul(v[:, 2], r), v[:, 3]], axis=1)
    return out, bad


def look_at(pos, d):
    limit = np.array([0x3F34FDF4], dtype=np.uint32).view(F)[0]
    low = np.abs(d[:, 2].astype(np.float64)) < np.float64(limit)
    n = len(d)
    up = np.zeros((n, 4), dtype=F)
    up[:, 2] = np.where(low, F(1), F(0))
    up[:, 0] = np.where(low, F(0), F(1))
    f, bad_f = normalize(d)
    r, bad_r = normalize(cross(d, up))
    u = cross(r, f)
    m = np.stack([r[:, 0], f[:, 0], u[:, 0], r[:, 3], r[:, 1], f[:, 1], u[:, 1], f[:, 3],
                  r[:, 2], f[:, 2], u[:, 2], u[:, 3], pos[:, 0], pos[:, 1], pos[:, 2], pos[:, 3]], axis=1)
    at_origin = (pos[:, 0] == 0) & (pos[:, 1] == 0) & (pos[:, 2] == 0)
    back = np.stack([sub(F(0), pos[:, 0]), sub(F(0), pos[:, 1]), sub(F(0), pos[:, 2]),
                     np.zeros(n, dtype=F)], axis=1)
    t = rotate(back, m, pos[:, 3])
    m[:, 12:16] = np.where(at_origin[:, None], m[:, 12:16], t)
    status = np.where(bad_f, 1, np.where(bad_r, 2, 0))
    return m, status


def projector(p, t):
    half, left, right, top, bottom, near, far, xa, ya, depth_level = [p[:, i] for i in range(10)]
    n = len(p)
    n2 = mul(near, F(2))
    spread = mul(n2, t)
    dx = mul(spread, xa)
    dyv = mul(spread, ya)
    depth = sub(far, near)
    bad = zero(dx) | zero(dyv) | zero(depth)
    one = F(1)
    m = np.zeros((n, 16), dtype=F)
    m[:, 0] = div(n2, np.where(zero(dx), one, dx))
    m[:, 5] = div(n2, np.where(zero(dyv), one, dyv))
    safe = np.where(zero(depth), one, depth)
    m[:, 10] = div(add(far, near), safe)
    m[:, 11] = 1
    m[:, 14] = div(-mul(near, mul(far, F(2))), safe)
    sx = mul(np.abs(sub(right, left)), F(0.5))
    dy = np.abs(sub(bottom, top))
    scale = np.stack([sx, mul(-dy, F(0.5)), np.full(n, -64, F), np.ones(n, F)], axis=1)
    offset = np.stack([sx, mul(dy, F(0.5)), np.full(n, 64, F), np.zeros(n, F)], axis=1)
    lit = depth_level > 0
    scale[:, 2] = np.where(lit, F(0), scale[:, 2])
    offset[:, 2] = np.where(lit, mul(depth_level, F(128)), offset[:, 2])
    return np.concatenate([m, scale, offset], axis=1), bad


def product(a, b):
    """b x a with each row of b transformed by a."""
    return np.concatenate([transform(b[:, 4 * i:4 * i + 4], a) for i in range(4)], axis=1)


def clip_flags(m, lo, hi, threshold):
    n = len(m)
    every = np.full(n, 0x3F, dtype=np.uint32)
    anyc = np.zeros(n, dtype=np.uint32)
    near = np.zeros(n, dtype=bool)
    for k in range(8):
        c = np.stack([np.where(k & 1, hi[:, 0], lo[:, 0]), np.where(k & 2, hi[:, 1], lo[:, 1]),
                      np.where(k & 4, hi[:, 2], lo[:, 2]), np.ones(n, F)], axis=1).astype(F)
        p = transform(c, m)
        a = np.abs(p[:, 3])
        code = ((p[:, 0] > a) * 1 | (p[:, 0] < -a) * 2 | (p[:, 1] > a) * 4 | (p[:, 1] < -a) * 8 |
                (p[:, 2] > a) * 16 | (p[:, 2] < -a) * 32 | (~(threshold > p[:, 2])) * 64).astype(np.uint32)
        near |= p[:, 2] < -a
        every &= code
        anyc |= code
    base = np.where(near, 4, np.where((anyc & 0x3F) != 0, 2, 1)) + np.where((anyc & 64) != 0, 16, 0)
    return np.where((every & 0x3F) != 0, 128, base).astype(np.uint32)


def depth_fog(m, near_term, far_term, point):
    w = transform(point, m)[:, 3]
    wz = zero(w)
    largest = np.finfo(F).max
    q_div = div(far_term, np.where(wz, F(1), w))
    negative = ~zero(far_term) & (np.signbit(far_term) != np.signbit(w))
    q = np.where(wz, np.where(negative, -largest, largest), q_div).astype(F)
    s = add(near_term, q)
    return np.where(s < 0, F(0), np.where(s > 255, F(255), s)).astype(F)


def silhouette(strength, fog):
    c = mul(fog, F(0.003921569))
    a = mul(strength, F(127))
    a = mul(a, c)
    a = add(a, F(1)).astype(np.float64)
    big = a >= 2147483648.0
    small = a <= -2147483648.0
    nan = np.isnan(a)
    mid = np.trunc(np.where(big | small | nan, 0.0, a)).astype(np.int64)
    out = np.where(nan, 0, np.where(big, 2147483647, np.where(small, -2147483648, mid)))
    return out.astype(np.int64).astype(np.uint32)


def main():
    words = np.fromfile(sys.argv[1], dtype=np.uint32)
    if words.size % WORDS != 0:
        print("reference: the case file is not whole cases")
        return 1
    w = words.reshape(-1, WORDS)
    f = w.view(F)
    pos, d, params, t = f[:, 0:4], f[:, 4:8], f[:, 8:18], f[:, 18]
    lo, hi, threshold = f[:, 19:23], f[:, 23:27], f[:, 27]
    near_term, far_term, point = f[:, 28], f[:, 29], f[:, 30:34]
    strength, fog = f[:, 34], f[:, 35]
    out = w[:, 36:]

    view, look_status = look_at(pos, d)
    frame, bad_frame = projector(params, t)
    status = np.where(look_status != 0, look_status, np.where(bad_frame, 3, 0)).astype(np.uint32)
    clip = product(frame[:, 0:16], view)
    flags = clip_flags(clip, lo, hi, threshold)
    fogv = depth_fog(clip, near_term, far_term, point)
    sil = silhouette(strength, fog)

    ok = status == 0
    expected = np.zeros((len(w), 60), dtype=np.uint32)
    expected[:, 0] = status
    expected[:, 1:17] = np.where(ok[:, None], view.view(np.uint32), 0)
    expected[:, 17:41] = np.where(ok[:, None], frame.view(np.uint32), 0)
    expected[:, 41:57] = np.where(ok[:, None], clip.view(np.uint32), 0)
    expected[:, 57] = np.where(ok, flags, 0)
    expected[:, 58] = np.where(ok, fogv.view(np.uint32), 0)
    expected[:, 59] = sil
    wrong = np.nonzero(np.any(expected != out, axis=1))[0]
    if wrong.size:
        for k in wrong[:5]:
            cols = np.nonzero(expected[k] != out[k])[0]
            print("case %d differs in results %s: model %s, system %s" % (
                k, cols.tolist(), [hex(v) for v in expected[k][cols]], [hex(v) for v in out[k][cols]]))
        print("%d of %d cases differ" % (wrong.size, len(w)))
        return 1
    counts = np.bincount(status, minlength=4)
    if counts[0] == 0 or counts[1] == 0 or counts[3] == 0:
        print("reference: the cases do not reach every path: %s" % counts.tolist())
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
