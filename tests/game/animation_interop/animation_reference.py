#!/usr/bin/env python3
"""Reference model of the animation files and arithmetic, written apart from
the C++ code: skeleton and SKA files built with `struct`, and the sampling,
blending, pose-matrix and rotation arithmetic redone in numpy float32, one
rounding per operation in the documented grouping.

  animation_reference.py fixtures OUTDIR
      skeleton and SKA files with one-byte mutants; OUTDIR/manifest.txt lists
      kind, file, bone count and the expected outcome ("ok N" or the error).
  animation_reference.py sampling OUTDIR COUNT SEED
      random skeletons and clips, sampled and blended; OUTDIR/sampling.txt.
  animation_reference.py rotations OUTFILE COUNT SEED
      random unit quaternions through the pose matrix, the matrix-to-quaternion
      conversion and the guarded rotation.
"""
import os
import struct
import sys

import numpy as np

F = np.float32


def bits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


# ---------------------------------------------------------------- file writers

def skeleton_bytes(nodes):
    """nodes: list of (parent or -1, mirror, (x, y, z))."""
    out = struct.pack("<4I", len(nodes), 0xA1, 0xB2, 0xC3)
    for parent, mirror, offset in nodes:
        rec = struct.pack("<BB6s3f12s", 255 if parent < 0 else parent, mirror,
                          bytes(range(1, 7)), *offset, bytes(12))
        out += rec
    return out


def clip_bytes(intervals, loops, tmask, rmask, yaw_word, keys, yaws, pad=False,
               delta=(0, 0, 0), anchor=b"flor", base=None, period=1.0 / 30):
    """keys[f][b] = (translation or None, rotation or None); yaws[f] = angle."""
    yaw = bool(rmask & 1) and yaw_word != 0
    v = bin(tmask).count("1") + bin(rmask).count("1") + (1 if yaw else 0)
    head = struct.pack("<3If", 3, intervals, 4 * v, period)
    head += struct.pack("<I3BxIII4sI", 1 if loops else 0, *delta, yaw_word, tmask, rmask,
                        anchor, 0 if base is None else 1)
    head += bytes(20)
    head += struct.pack("<3f", *(base or (0.0, 0.0, 0.0)))
    head += bytes(36)
    assert len(head) == 112
    body = b""
    for f, frame in enumerate(keys):
        for b, (t, r) in enumerate(frame):
            if tmask >> b & 1:
                body += struct.pack("<4f", *t)
            if rmask >> b & 1:
                if b == 0 and yaw:
                    body += struct.pack("<4f", yaws[f], 0.5, -0.5, 9.0)
                body += struct.pack("<4f", *r)
    data = head + body
    if pad:
        data += bytes(-len(data) % 2048)
    return data


def mutate(data, at, value):
    b = bytearray(data)
    b[at] = value
    return bytes(b)


def fixtures(outdir):
    os.makedirs(outdir, exist_ok=True)
    lines = []

    def emit(kind, name, bones, data, expected):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)
        lines.append("%s\t%s\t%d\t%s" % (kind, name, bones, expected))

    # Parents after their children: node 0 hangs below node 3, the root.
    skel = skeleton_bytes([(3, 0, (1.0, 0.0, 0.0)), (0, 2, (0.0, 1.0, 0.0)),
                           (0, 1, (0.0, -1.0, 0.0)), (-1, 3, (0.0, 0.0, 2.0)),
                           (2, 4, (0.25, 0.5, 0.75))])
    emit("skel", "body.skel", 0, skel, "ok 5")
    rec = lambda i: 16 + 32 * i
    emit("skel", "count6.skel", 0, mutate(skel, 0, 6), "Skeleton record extent does not match count")
    emit("skel", "count0.skel", 0, mutate(skel, 0, 0), "Skeleton count outside supported range 1..256")
    emit("skel", "count_high.skel", 0, mutate(skel, 1, 1), "Skeleton count outside supported range 1..256")
    emit("skel", "own_parent.skel", 0, mutate(skel, rec(1), 1), "Invalid skeleton parent index")
    emit("skel", "far_parent.skel", 0, mutate(skel, rec(1), 5), "Invalid skeleton parent index")
    emit("skel", "cycle.skel", 0, mutate(skel, rec(3), 1), "Skeleton parent cycle")
    # Offset 1.0 (00 00 80 3f): its top byte 7f makes it infinite.
    emit("skel", "inf_offset.skel", 0, mutate(skel, rec(0) + 11, 0x7F), "Nonfinite skeleton local offset")
    emit("skel", "short.skel", 0, skel[:-1], "Skeleton record extent does not match count")
    emit("skel", "tiny.skel", 0, skel[:3], "Binary field outside input")
    emit("skel", "mirror_byte.skel", 0, mutate(skel, rec(2) + 1, 9), "ok 5")

    def keys_for(frames, bones, f0=0.0):
        out = []
        for f in range(frames):
            out.append([((f * 0.5 + b, 1.0, -b * 0.25, 1.0), (0.0, 0.5, 0.0, -1.0 + f * 0.125))
                        for b in range(bones)])
        return out

    # Looping, yaw block, three bones, no padding.
    loop_keys = keys_for(6, 3)
    looped = clip_bytes(6, True, 0b011, 0b101, 1, loop_keys, [1.0] * 6)
    emit("ska", "walk.ska", 3, looped, "ok 6")
    emit("ska", "walk_v2.ska", 3, mutate(looped, 0, 2), "Only SKA version 3 is supported")
    emit("ska", "walk_no_intervals.ska", 3, mutate(looped, 4, 0), "Animation clip has no frame intervals")
    emit("ska", "walk_negative_period.ska", 3, mutate(looped, 15, 0xBD),
         "Clip frame period must be positive and finite")
    emit("ska", "walk_mask.ska", 3, mutate(looped, 28, 0b1011), "Clip channel mask exceeds supplied skeleton")
    emit("ska", "walk_stride.ska", 3, mutate(looped, 8, 21), "Clip stride does not match channel layout")
    emit("ska", "walk_not_looping.ska", 3, mutate(looped, 16, 0),
         "Clip payload extent does not match frame count")
    emit("ska", "walk_short.ska", 3, looped[:-1], "Clip payload extent does not match frame count")
    # Frame 0, bone 0: translation (0, 1, 0, 1); its y (1.0) at 112 + 4.
    emit("ska", "walk_inf_channel.ska", 3, mutate(looped, 112 + 7, 0x7F), "Nonfinite clip channel value")
    # Frame 0, bone 0's yaw block follows its translation: angle 1.0 at 128.
    emit("ska", "walk_inf_yaw.ska", 3, mutate(looped, 128 + 3, 0x7F), "Nonfinite root yaw value")
    emit("ska", "walk_yaw_rest.ska", 3, mutate(looped, 128 + 7, 0xFF), "ok 6")
    emit("ska", "walk_two_bones.ska", 2, looped, "Clip channel mask exceeds supplied skeleton")
    emit("ska", "walk_no_bones.ska", 0, looped, "Clip bone count must be 1..32")

    # Not looping, padded with zeros to 2048 bytes.
    once = clip_bytes(4, False, 0b10, 0b11, 0, keys_for(5, 2), [0.0] * 5, pad=True)
    assert len(once) == 2048
    emit("ska", "once.ska", 2, once, "ok 5")
    emit("ska", "once_dirty_padding.ska", 2, mutate(once, 2047, 1),
         "Clip payload extent does not match frame count")
    emit("ska", "once_long_padding.ska", 2, once + bytes(2048),
         "Clip payload extent does not match frame count")
    emit("ska", "once_header_only.ska", 2, once[:111], "Animation clip input outside bounded size")

    # Root rotation and yaw only: two channels, 32 bytes a frame.
    root_only = clip_bytes(3, False, 0, 1, 5, keys_for(4, 1), [0.1, 0.2, 0.3, 0.4])
    assert len(root_only) == 112 + 4 * 32
    emit("ska", "turn.ska", 1, root_only, "ok 4")
    # The yaw word set without the root rotation bit reads no yaw block.
    no_block = clip_bytes(3, False, 0b1, 0b10, 5, keys_for(4, 2), [0.0] * 4)
    assert len(no_block) == 112 + 4 * 32
    emit("ska", "no_yaw_block.ska", 2, no_block, "ok 4")

    with open(os.path.join(outdir, "manifest.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


# ------------------------------------------------------------ float32 model

class Fail(Exception):
    pass


def fin(v, msg):
    v = F(v)
    if not np.isfinite(v):
        raise Fail(msg)
    return v


def select_frames(intervals, loops, nframes, a, b, c):
    """Clip frame selection: returns frame, next, fraction, step."""
    msg = "Clip playback requires finite arithmetic"
    a, b = fin(a, msg), fin(b, msg)
    start, end, off = fin(c["start"], msg), fin(c["end"], msg), fin(c["offset"], msg)
    if a < 0 or a > 1 or b < 0 or start < 0 or end > 1 or start > end or off < 0 or off >= 1:
        raise Fail("Clip playback controls outside supported domain")
    records = intervals + (0 if loops else 1)
    if intervals == 0 or records > 10000 or records != nframes:
        raise Fail("Clip playback frame extent mismatch")
    n = F(intervals)
    e = fin(n * b, msg)
    if c["reverse"]:
        if not (a == 0 and c["loop"]):
            a = fin(F(1) - a, msg)
        e = -e
    if off != 0:
        a = fin(a + off, msg)
        if a >= 1:
            a = fin(a - F(1), msg)
    elif start != 0 or end != 1:
        g = fin(end - start, msg)
        a = fin(fin(g * a, msg) + start, msg)
        if not c["loop"]:
            a = min(a, F(1))
        elif a >= end:
            a = fin(a - g, msg)
        e = fin(g * e, msg)
    h = fin(n * a, msg)
    if h < 0 or h > n:
        raise Fail("Clip playback frame coordinate outside extent")
    frame = int(h)
    if c["loop"]:
        nxt = 0 if frame + 1 >= intervals else frame + 1
    else:
        nxt = min(frame + 1, intervals)
    if frame >= records or nxt >= records:
        raise Fail("Clip playback selected an unavailable frame")
    return frame, nxt, fin(h - F(frame), msg), e


SAMPLE_MSG = "Animation sample requires finite arithmetic"


def lerp(a, b, t, u, msg):
    return fin(fin(F(a) * u, msg) + fin(F(b) * t, msg), msg)


def qlerp(a, b, t, u, msg):
    dot = fin(F(a[0]) * F(b[0]), msg)
    for i in (1, 2, 3):
        dot = fin(dot + fin(F(a[i]) * F(b[i]), msg), msg)
    flip = dot < 0
    out = [lerp(a[i], -F(b[i]) if flip else F(b[i]), t, u, msg) for i in range(4)]
    if flip and out[3] < 0:
        out = [-x for x in out]
    return out


def sample(clip, skel, phase, c):
    bones = clip["bones"]
    if len(skel) != bones:
        raise Fail("Animation sample clip/skeleton mismatch")
    frame, nxt, t, _ = select_frames(clip["intervals"], clip["loops"], len(clip["frames"]),
                                     phase, F(0), c)
    u = fin(F(1) - t, SAMPLE_MSG)
    claimed = {0}
    out = []
    for l in range(1, bones):
        s, e = clip["frames"][frame][l], clip["frames"][nxt][l]
        tgt = skel[l][1] if c["mirror"] else l
        if tgt >= bones or tgt in claimed:
            raise Fail("Animation mirror map is not a non-root permutation")
        claimed.add(tgt)
        bs = {"bone": tgt, "t": None, "w": F(0), "r": None}
        if clip["tmask"] >> l & 1:
            off = skel[tgt][2]
            v = []
            for j in range(3):
                x = lerp(s[0][j], e[0][j], t, u, SAMPLE_MSG)
                if c["mirror"] and j == 0:
                    x = -x
                v.append(fin(x + F(off[j]), SAMPLE_MSG))
            bs["t"] = v
            bs["w"] = F(s[0][3]) + F(0)
        if clip["rmask"] >> l & 1:
            q = qlerp(s[1], e[1], t, u, SAMPLE_MSG)
            if c["mirror"]:
                q[1], q[2] = -q[1], -q[2]
            bs["r"] = q
        out.append(bs)
    out.sort(key=lambda x: x["bone"])
    return frame, nxt, t, out


POSE_MSG = "Animation pose requires finite arithmetic"


def fresh_poses(skel):
    poses = []
    for i in range(1, len(skel)):
        off = [F(x) for x in skel[i][2]]
        local = [F(1), F(0), F(0), F(0), F(0), F(1), F(0), F(0), F(0), F(0), F(1), F(0),
                 off[0], off[1], off[2], F(1)]
        poses.append({"bone": i, "off": off, "local": local, "t": [F(0)] * 4, "r": [F(0)] * 4,
                      "moved": False, "turned": False})
    return poses


def blend(poses, contributions):
    work = [dict(p, local=list(p["local"]), t=list(p["t"]), r=list(p["r"])) for p in poses]
    ts = [[F(0)] * 4 for _ in work]
    rs = [[F(0)] * 4 for _ in work]
    for p in work:
        p["moved"] = p["turned"] = False
    for w, bones in contributions:
        w = fin(w, POSE_MSG)
        if w < 0:
            raise Fail("Negative animation contribution weights are unsupported")
        if w == 0:
            continue
        for j, bs in enumerate(bones):
            if bs["t"] is not None:
                for k in range(3):
                    ts[j][k] = fin(ts[j][k] + fin(w * bs["t"][k], POSE_MSG), POSE_MSG)
                ts[j][3] = F(1)
            if bs["r"] is not None:
                for k in range(4):
                    rs[j][k] = fin(rs[j][k] + fin(w * bs["r"][k], POSE_MSG), POSE_MSG)
    m = lambda a, b: fin(F(a) * F(b), POSE_MSG)
    for j, p in enumerate(work):
        if any(x != 0 for x in ts[j]):
            ts[j][3] = F(1)
            p["local"][12:16] = [ts[j][0], ts[j][1], ts[j][2], F(1)]
            p["t"] = list(ts[j])
            p["moved"] = True
        elif all(x == 0 for x in p["t"]):
            p["t"] = [p["off"][0], p["off"][1], p["off"][2], F(1)]
        if any(x != 0 for x in rs[j]):
            q = rs[j]
            s = m(q[0], q[0])
            for i in (1, 2, 3):
                s = fin(s + m(q[i], q[i]), POSE_MSG)
            if s <= 0:
                raise Fail("Animation pose quaternion norm underflow")
            k = fin(F(1) / fin(np.sqrt(s), POSE_MSG), POSE_MSG)
            x, y, z, ww = [m(c, k) for c in q]
            x2, y2, z2 = m(2, x), m(2, y), m(2, z)
            xx, yy, zz = m(x2, x), m(y2, y), m(z2, z)
            xy, xz, yz = m(x2, y), m(x2, z), m(y2, z)
            xw, yw, zw = m(x2, ww), m(y2, ww), m(z2, ww)
            sub = lambda a, b: fin(F(a) - F(b), POSE_MSG)
            add = lambda a, b: fin(F(a) + F(b), POSE_MSG)
            p["local"][0:12] = [sub(sub(1, yy), zz), add(xy, zw), sub(xz, yw), F(0),
                                sub(xy, zw), sub(sub(1, xx), zz), add(yz, xw), F(0),
                                add(xz, yw), sub(yz, xw), sub(sub(1, xx), yy), F(0)]
            p["r"] = [x, y, z, ww]
            p["turned"] = True
        elif all(x == 0 for x in p["r"]):
            p["r"] = [F(0), F(0), F(0), F(1)]
    return work


def rand_f(rng, lo, hi):
    return F(rng.uniform(lo, hi))


def sampling(outdir, count, seed):
    os.makedirs(outdir, exist_ok=True)
    rng = np.random.default_rng(seed)
    lines = []
    for case in range(count):
        n = int(rng.integers(1, 33))
        # Parents drawn from an order in which each node follows its parent.
        order = [int(x) for x in rng.permutation(n)]
        parent = {order[0]: -1}
        for i in range(1, n):
            parent[order[i]] = order[int(rng.integers(0, i))]
        mirror = list(range(n))
        if rng.random() < 0.6 and n > 2:
            rest = [int(x) for x in rng.permutation(np.arange(1, n))]
            for i in range(0, len(rest) - 1, 2):
                a, b = rest[i], rest[i + 1]
                mirror[a], mirror[b] = b, a
        if rng.random() < 0.05 and n > 2:
            mirror[1] = 0  # not a permutation of the non-root nodes
        nodes = [(parent[i], mirror[i], tuple(float(rand_f(rng, -3, 3)) for _ in range(3)))
                 for i in range(n)]
        skel = [(parent[i], mirror[i], [F(x) for x in nodes[i][2]]) for i in range(n)]
        intervals = int(rng.integers(1, 24))
        loops = bool(rng.random() < 0.5)
        full = (1 << n) - 1
        tmask = int(rng.integers(0, 1 << 31)) & full
        rmask = int(rng.integers(0, 1 << 31)) & full
        if tmask == 0 and rmask == 0:
            rmask = 1
        nframes = intervals + (0 if loops else 1)
        frames = []
        for f in range(nframes):
            fr = []
            for b in range(n):
                t = tuple(float(rand_f(rng, -2, 2)) for _ in range(4))
                q = tuple(float(rand_f(rng, -1, 1)) for _ in range(4))
                fr.append((t, q))
            frames.append(fr)
        data = clip_bytes(intervals, loops, tmask, rmask, 1, frames,
                          [float(rand_f(rng, -3, 3)) for _ in range(nframes)],
                          pad=bool(rng.random() < 0.3))
        name = "case%04d" % case
        with open(os.path.join(outdir, name + ".skel"), "wb") as fh:
            fh.write(skeleton_bytes(nodes))
        with open(os.path.join(outdir, name + ".ska"), "wb") as fh:
            fh.write(data)
        clip = {"bones": n, "intervals": intervals, "loops": loops, "tmask": tmask,
                "rmask": rmask,
                "frames": [[([F(x) for x in t], [F(x) for x in q]) for t, q in fr]
                           for fr in frames]}
        poses = fresh_poses(skel)
        lines.append("case %s %d" % (name, n))
        for step in range(2):
            contributions = []
            for k in range(int(rng.integers(1, 4))):
                c = {"reverse": bool(rng.random() < 0.3), "mirror": bool(rng.random() < 0.4),
                     "loop": loops if rng.random() < 0.9 else not loops,
                     "start": F(0), "end": F(1), "offset": F(0)}
                r = rng.random()
                if r < 0.25:
                    c["offset"] = rand_f(rng, 0, 1)
                elif r < 0.5:
                    lo, hi = sorted((rand_f(rng, 0, 1), rand_f(rng, 0, 1)))
                    c["start"], c["end"] = lo, hi
                phase = rand_f(rng, 0, 1) if rng.random() < 0.9 else F(rng.choice([0.0, 1.0]))
                weight = F(0) if rng.random() < 0.1 else rand_f(rng, 0, 1)
                flags = "%d%d%d" % (c["reverse"], c["mirror"], c["loop"])
                head = "sample %s %s %s %s %s %s" % (flags, bits(c["start"]), bits(c["end"]),
                                                     bits(c["offset"]), bits(phase), bits(weight))
                try:
                    frame, nxt, t, bones = sample(clip, skel, phase, c)
                except Fail as e:
                    lines.append(head + " error " + str(e))
                    continue
                lines.append(head + " ok %d %d %s" % (frame, nxt, bits(t)))
                for bs in bones:
                    tt = " ".join(bits(x) for x in bs["t"]) if bs["t"] is not None else "-"
                    rr = " ".join(bits(x) for x in bs["r"]) if bs["r"] is not None else "-"
                    lines.append("bone %d %s %s | %s" % (bs["bone"], bits(bs["w"]), tt, rr))
                contributions.append((weight, bones))
            try:
                poses = blend(poses, contributions)
                lines.append("blend ok")
                for p in poses:
                    lines.append("pose %d %d %d %s %s %s" % (
                        p["bone"], p["moved"], p["turned"], " ".join(bits(x) for x in p["local"]),
                        " ".join(bits(x) for x in p["t"]), " ".join(bits(x) for x in p["r"])))
            except Fail as e:
                lines.append("blend error " + str(e))
    with open(os.path.join(outdir, "sampling.txt"), "w") as fh:
        fh.write("\n".join(lines) + "\n")


# ------------------------------------------------- rotation arithmetic model

def guard(v):
    """The aim layer's guard: NaN and infinity fail, subnormals become a signed zero."""
    v = F(v)
    if not np.isfinite(v):
        raise Fail("Secondary aim: nonfinite arithmetic")
    if v != 0 and abs(v) < F(2.0 ** -126):
        return F(-0.0) if np.signbit(v) else F(0.0)
    return v


def gadd(a, b): return guard(F(a) + F(b))
def gsub(a, b): return guard(F(a) - F(b))
def gmul(a, b): return guard(F(a) * F(b))


def normal_or_zero(v):
    v = F(v)
    if not np.isfinite(v) or (v != 0 and abs(v) < F(2.0 ** -126)):
        raise Fail("Invalid morph resource arithmetic")
    return v


def madd(a, b): return normal_or_zero(F(a) + F(b))
def msub(a, b): return normal_or_zero(F(a) - F(b))
def mmul(a, b): return normal_or_zero(F(a) * F(b))


def pose_matrix(q, t):
    x, y, z, w = [normal_or_zero(c) for c in q]
    t = [normal_or_zero(c) for c in t]
    dx, dy, dz = madd(x, x), madd(y, y), madd(z, z)
    madd(w, w)
    xx, xy, xz, xw = mmul(dx, x), mmul(dx, y), mmul(dx, z), mmul(dx, w)
    yx, yy, yz, yw = mmul(dy, x), mmul(dy, y), mmul(dy, z), mmul(dy, w)
    zx, zy, zz, zw = mmul(dz, x), mmul(dz, y), mmul(dz, z), mmul(dz, w)
    return [msub(msub(1, yy), zz), madd(zw, xy), msub(xz, yw), F(0),
            msub(yx, zw), msub(msub(1, xx), zz), madd(xw, yz), F(0),
            madd(yw, zx), msub(zy, xw), msub(msub(1, xx), yy), F(0),
            t[0], t[1], t[2], t[3]]


def matrix_to_quaternion(m):
    m00, m01, m02 = m[0], m[1], m[2]
    m10, m11, m12 = m[4], m[5], m[6]
    m20, m21, m22 = m[8], m[9], m[10]
    hs = lambda v, k: gmul(gmul(gadd(v, 0), 0.5), k)
    h = gadd(m22, gadd(m11, m00))
    if h > 0:
        s = np.sqrt(abs(gadd(h, 1)))
        k = guard(F(1) / s)
        return [hs(gsub(m12, m21), k), hs(gsub(m20, m02), k), hs(gsub(m01, m10), k), gmul(s, 0.5)]
    A = gadd(gsub(m00, m11), 0)
    B = gadd(gsub(m11, m22), 0)
    C = gadd(gsub(m22, m00), 0)
    if np.signbit(A):
        axis = "z" if np.signbit(B) else "y"
    else:
        axis = "x" if np.signbit(C) else "z"
    if axis == "z":
        s = np.sqrt(abs(gadd(gsub(C, m11), 1)))
        k = guard(F(1) / gadd(s, 0))
        return [hs(gadd(m20, m02), k), hs(gadd(m21, m12), k), gmul(gadd(s, 0), 0.5),
                gmul(gmul(gsub(m01, m10), 0.5), k)]
    if axis == "y":
        s = np.sqrt(abs(gadd(gsub(B, m00), 1)))
        k = guard(F(1) / gadd(s, 0))
        return [hs(gadd(m10, m01), k), gmul(gadd(s, 0), 0.5), hs(gadd(m21, m12), k),
                gmul(gmul(gsub(m20, m02), 0.5), k)]
    s = np.sqrt(abs(gadd(gsub(A, m22), 1)))
    k = guard(F(1) / gadd(s, 0))
    return [gmul(gadd(s, 0), 0.5), hs(gadd(m10, m01), k), hs(gadd(m20, m02), k),
            gmul(gmul(gsub(m12, m21), 0.5), k)]


def aim_rotate(q, v):
    c = [gsub(0, q[0]), gsub(0, q[1]), gsub(0, q[2]), q[3]]
    p = [gsub(gadd(gmul(q[3], v[0]), gmul(v[2], q[1])), gmul(q[2], v[1])),
         gsub(gadd(gmul(q[3], v[1]), gmul(v[0], q[2])), gmul(q[0], v[2])),
         gsub(gadd(gmul(q[3], v[2]), gmul(v[1], q[0])), gmul(q[1], v[0])),
         gsub(gsub(gsub(gmul(q[3], 0), gmul(v[2], q[2])), gmul(v[1], q[1])), gmul(v[0], q[0]))]
    return [gsub(gadd(gmul(c[0], p[3]), gadd(gmul(c[3], p[0]), gmul(c[2], p[1]))), gmul(c[1], p[2])),
            gsub(gadd(gmul(c[1], p[3]), gadd(gmul(c[3], p[1]), gmul(c[0], p[2]))), gmul(c[2], p[0])),
            gsub(gadd(gmul(c[2], p[3]), gadd(gmul(c[3], p[2]), gmul(c[1], p[0]))), gmul(c[0], p[1])),
            F(v[3])]


# The same three formulas over whole arrays (one float32 rounding per element
# and operation, as above); every element must pass its checks.

def vguard(v):
    v = np.asarray(v, dtype=np.float32)
    if not np.all(np.isfinite(v)):
        raise Fail("Secondary aim: nonfinite arithmetic")
    tiny = (v != 0) & (np.abs(v) < F(2.0 ** -126))
    return np.where(tiny, np.copysign(F(0), v), v).astype(np.float32)


def vnormal(v):
    v = np.asarray(v, dtype=np.float32)
    if not np.all(np.isfinite(v)) or np.any((v != 0) & (np.abs(v) < F(2.0 ** -126))):
        raise Fail("Invalid morph resource arithmetic")
    return v


def vmodel(q, t, v):
    ma = lambda a, b: vnormal(a + b)
    ms = lambda a, b: vnormal(a - b)
    mm = lambda a, b: vnormal(a * b)
    one, zero, half = F(1), F(0), F(0.5)
    x, y, z, w = [vnormal(q[:, i]) for i in range(4)]
    dx, dy, dz = ma(x, x), ma(y, y), ma(z, z)
    ma(w, w)
    xx, xy, xz, xw = mm(dx, x), mm(dx, y), mm(dx, z), mm(dx, w)
    yx, yy, yz, yw = mm(dy, x), mm(dy, y), mm(dy, z), mm(dy, w)
    zx, zy, zz, zw = mm(dz, x), mm(dz, y), mm(dz, z), mm(dz, w)
    zeros = np.zeros_like(x)
    m = [ms(ms(one, yy), zz), ma(zw, xy), ms(xz, yw), zeros,
         ms(yx, zw), ms(ms(one, xx), zz), ma(xw, yz), zeros,
         ma(yw, zx), ms(zy, xw), ms(ms(one, xx), yy), zeros,
         vnormal(t[:, 0]), vnormal(t[:, 1]), vnormal(t[:, 2]), vnormal(t[:, 3])]

    ga = lambda a, b: vguard(a + b)
    gs = lambda a, b: vguard(a - b)
    gm = lambda a, b: vguard(a * b)
    hs = lambda val, k: gm(gm(ga(val, zero), half), k)
    m00, m01, m02, m10, m11, m12, m20, m21, m22 = m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]
    with np.errstate(divide="ignore", invalid="ignore"):
        h = ga(m22, ga(m11, m00))
        s = np.sqrt(np.abs(ga(h, one)))
        k = vguard(np.where(s == 0, one, one / np.where(s == 0, one, s)))
        trace = [hs(gs(m12, m21), k), hs(gs(m20, m02), k), hs(gs(m01, m10), k), gm(s, half)]
        A, B, C = ga(gs(m00, m11), zero), ga(gs(m11, m22), zero), ga(gs(m22, m00), zero)
        sz = np.sqrt(np.abs(ga(gs(C, m11), one)))
        kz = vguard(one / np.where(ga(sz, zero) == 0, one, ga(sz, zero)))
        zb = [hs(ga(m20, m02), kz), hs(ga(m21, m12), kz), gm(ga(sz, zero), half),
              gm(gm(gs(m01, m10), half), kz)]
        sy = np.sqrt(np.abs(ga(gs(B, m00), one)))
        ky = vguard(one / np.where(ga(sy, zero) == 0, one, ga(sy, zero)))
        yb = [hs(ga(m10, m01), ky), gm(ga(sy, zero), half), hs(ga(m21, m12), ky),
              gm(gm(gs(m20, m02), half), ky)]
        sx = np.sqrt(np.abs(ga(gs(A, m22), one)))
        kx = vguard(one / np.where(ga(sx, zero) == 0, one, ga(sx, zero)))
        xb = [gm(ga(sx, zero), half), hs(ga(m10, m01), kx), hs(ga(m20, m02), kx),
              gm(gm(gs(m12, m21), half), kx)]
    use_z = np.where(np.signbit(A), np.signbit(B), ~np.signbit(C))
    use_y = np.signbit(A) & ~np.signbit(B)
    mq = [np.where(h > 0, trace[i], np.where(use_z, zb[i], np.where(use_y, yb[i], xb[i])))
          for i in range(4)]

    qx, qy, qz, qw = [q[:, i] for i in range(4)]
    vx, vy, vz, vw = [v[:, i] for i in range(4)]
    c = [gs(zero, qx), gs(zero, qy), gs(zero, qz), qw]
    pp = [gs(ga(gm(qw, vx), gm(vz, qy)), gm(qz, vy)),
          gs(ga(gm(qw, vy), gm(vx, qz)), gm(qx, vz)),
          gs(ga(gm(qw, vz), gm(vy, qx)), gm(qy, vx)),
          gs(gs(gs(gm(qw, zero), gm(vz, qz)), gm(vy, qy)), gm(vx, qx))]
    r = [gs(ga(gm(c[0], pp[3]), ga(gm(c[3], pp[0]), gm(c[2], pp[1]))), gm(c[1], pp[2])),
         gs(ga(gm(c[1], pp[3]), ga(gm(c[3], pp[1]), gm(c[0], pp[2]))), gm(c[2], pp[0])),
         gs(ga(gm(c[2], pp[3]), ga(gm(c[3], pp[2]), gm(c[1], pp[0]))), gm(c[0], pp[1])), vw]
    return m, mq, r


def rotations(outfile, count, seed):
    rng = np.random.default_rng(seed)
    qs = rng.normal(size=(count, 4))
    qs /= np.linalg.norm(qs, axis=1)[:, None]
    qs = qs.astype(np.float32)
    vs = rng.uniform(-10, 10, size=(count, 4)).astype(np.float32)
    ts = rng.uniform(-10, 10, size=(count, 4)).astype(np.float32)
    m, mq, r = vmodel(qs, ts, vs)
    # The scalar model above checks the vectorised one on the first cases.
    for i in range(min(count, 200)):
        q, v, t = [F(x) for x in qs[i]], [F(x) for x in vs[i]], [F(x) for x in ts[i]]
        pm = pose_matrix(q, t)
        assert [bits(x) for x in pm] == [bits(col[i]) for col in m]
        assert [bits(x) for x in matrix_to_quaternion(pm)] == [bits(col[i]) for col in mq]
        assert [bits(x) for x in aim_rotate(q, v)] == [bits(col[i]) for col in r]
    words = np.stack([qs[:, 0], qs[:, 1], qs[:, 2], qs[:, 3], ts[:, 0], ts[:, 1], ts[:, 2],
                      ts[:, 3], vs[:, 0], vs[:, 1], vs[:, 2], vs[:, 3]] + m + mq + r,
                     axis=1).astype(np.float32).view(np.uint32)
    with open(outfile, "w") as fh:
        for row in words:
            fh.write(" ".join("%08x" % x for x in row) + "\n")


if __name__ == "__main__":
    what = sys.argv[1]
    if what == "fixtures":
        fixtures(sys.argv[2])
    elif what == "sampling":
        sampling(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif what == "rotations":
        rotations(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit("unknown command " + what)
