#!/usr/bin/env python3
"""Checks the character-shadow pass of scenes with two characters, a floor
and a wall under a point and a directional light against a float32 model:
which casters get records, which lights become their entries in which
order (ranked brute force, one light at a time), the reflection entries,
which entries become projector slots with which frames, and which
receivers each slot is listed on (every receiver tested against every
slot by distance and box). Values behind a tangent or an arctangent (the
cone and the clip matrix) are compared within a few units in the last
place, since numpy's functions are not the console's; every other word is
compared bit for bit, and the receiver listing is tested on the system's
own clip matrices. Each case is 166 input words then 266 result words
(see the test)."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import light_ranking_reference as lr  # noqa: E402
import shadow_vector_reference as sv  # noqa: E402

F = np.float32
IN = 166
OUT = 266
np.seterr(all="ignore")
fl, mul, add, sub, div, dot3, vsub, length, normalize, bits = (
    lr.fl, lr.mul, lr.add, lr.sub, lr.div, lr.dot3, lr.vsub, lr.length, lr.normalize, lr.bits)
YZ_SWAP = np.array([[1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1]], dtype=F)


def vadd(a, b):
    return [add(a[i], b[i]) for i in range(4)]


def vscale(v, s):
    return [mul(v[i], s) for i in range(4)]


def vneg(v):
    return [sub(F(0), c) for c in v]


def transform(v, m):
    return [F(c) for c in sv.transform(np.array([v], dtype=F), np.array([m], dtype=F))[0]]


def atanf(x):
    return F(np.arctan(np.float64(x)))


class Case:
    def __init__(self, words):
        self.w = words
        self.f = words.view(F)
        self.at = 0

    def u(self):
        self.at += 1
        return int(self.w[self.at - 1])

    def x(self):
        self.at += 1
        return F(self.f[self.at - 1])

    def vec(self, n):
        return [self.x() for _ in range(n)]


def read_input(words):
    c = Case(words)
    s = dict(flags=c.u(), entry_cap=c.u(), caster_cap=c.u(), radius=c.u(), reflection=c.x(),
             reflective_only=c.u(), cursor=c.u())
    s["camera"] = c.vec(3) + [F(1)]
    s["casters"] = []
    for _ in range(2):
        t, lo, hi = c.vec(16), c.vec(4), c.vec(4)
        hidden, a, b, casts, has_ground = [c.u() for _ in range(5)]
        s["casters"].append(dict(t=t, lo=lo, hi=hi, hidden=hidden, two=bool(a and b), casts=casts,
                                 has_ground=has_ground, plane=c.vec(4)))
    s["receivers"] = []
    for _ in range(2):
        flags, present, hidden, has_t = [c.u() for _ in range(4)]
        s["receivers"].append(dict(flags=flags, present=present, hidden=hidden, has_t=has_t,
                                   t=c.vec(16), lo=c.vec(4), hi=c.vec(4)))
    s["draw"] = [(c.u() >> 8, int(words[c.at - 1]) & 0xFF) for _ in range(4)]
    s["lights"] = [lr.read_light(words[c.at + 15 * k: c.at + 15 * (k + 1)]) for k in range(2)]
    return s


def look_at(p, d):
    m, status = sv.look_at(np.array([p], dtype=F), np.array([d], dtype=F))
    if status[0] != 0:
        raise ValueError("look-at of zero length")
    return m[0]


def clip_of(view, half, near, far, depth_level, widen):
    params = np.array([[half, 0, 1, 0, 1, max(F(1), near), far, 1, 1, depth_level]], dtype=F)
    frame, bad = sv.projector(params, F(np.tan(np.float64(half))))
    if bad[0]:
        raise ValueError("division by zero")
    frame = frame[0]
    w = div(F(1), widen)
    frame[0] = mul(frame[0], w)
    frame[5] = mul(frame[5], w)
    frame[16] = mul(frame[16], widen)
    frame[17] = mul(frame[17], widen)
    s = sv.product(frame[None, 0:16], YZ_SWAP)
    clip = sv.product(s, view[None, :])[0]
    return clip, frame[16:20], frame[20:24]


def model(s):
    """The records (entries updated as the slots are made) and the slots
    without their receiver listing."""
    flags = s["flags"]
    records = []
    entries_of = []
    for is_caster, index in s["draw"]:
        if is_caster:
            c = s["casters"][index]
            if s["reflective_only"] and not c["two"]:
                continue
            if not flags & 0x60 or len(records) >= s["caster_cap"] or c["hidden"] or not c["casts"]:
                continue
            records.append(dict(caster=index, max=2 if c["two"] else 1, entries=[]))
        else:
            r = s["receivers"][index]
            if r["flags"] & 0x60 and r["present"] and flags & 0x60 and not r["hidden"]:
                centre = vscale(vadd(r["hi"], r["lo"]), F(0.5))
                if r["has_t"]:
                    centre = transform(centre, r["t"])
                entries_of.append(dict(receiver=index, centre=centre))
    if not flags & 0x60:
        return records, s["cursor"], [], entries_of
    any20 = any(s["receivers"][e["receiver"]]["flags"] & 0x20 for e in entries_of)
    any40 = any(s["receivers"][e["receiver"]]["flags"] & 0x40 for e in entries_of)
    cursor = s["cursor"]
    for i, rec in enumerate(records):
        c = s["casters"][rec["caster"]]
        p = c["t"][12:16]
        limit = min(s["entry_cap"], rec["max"])
        if any20 and flags & 0x20:
            lr.light_entries(rec["entries"], s["entry_cap"], s["caster_cap"], rec["max"], p, s["lights"])
            cursor = i
        if any40 and flags & 0x40 and c["has_ground"]:
            a, b, cc, d = c["plane"]
            if cc == 0:
                z = F(0)
            else:
                t = add(mul(p[1], b), mul(p[0], a))
                t = add(mul(cc, F(0)), t)
                t = add(fl(d), t)
                z = div(fl(-t), cc)
            if cursor < len(records):
                target = records[cursor]
                lr.store_entry(target["entries"], (2, s["reflection"], [p[0], p[1], z, F(1)],
                                                   [F(0), F(0), F(1), F(0)]),
                               min(s["entry_cap"], target["max"]))
    slots = []
    for rec in records:
        c = s["casters"][rec["caster"]]
        mid = vscale(vadd(c["hi"], c["lo"]), F(0.5))
        centre = transform(mid, c["t"])
        h = length(vsub(c["lo"], mid))
        l, m, st, g = fl(h + F(2)), fl(F(10) - h), fl(h + F(10)), fl(h * F(3))
        for k, (typ, strength, pos, dirn) in enumerate(rec["entries"]):
            pos, dirn = list(pos), list(dirn)
            if typ == 0:
                v = vsub(centre, pos)
                e = length(v)
                if e == 0:
                    raise ValueError("point light at the caster centre")
                r = fl(F(1) / e)
                dirn = [mul(v[0], r), mul(v[1], r), mul(v[2], r), v[3]]
                half = min(atanf(div(l, e)), np.array([0x3EDF66F3], dtype=np.uint32).view(F)[0])
                widen, near, far, kind, depth = F(1.5), sub(e, h), add(add(e, h), F(25)), 1, F(0)
            elif typ == 1:
                pos = vsub(centre, vscale(dirn, F(10)))
                e = F(10)
                half = atanf(div(l, F(10)))
                widen, near, far, kind, depth = F(1.5), m, add(st, F(25)), 1, F(0)
            else:
                cam = s["camera"]
                e = length(vsub(cam, pos))
                if e == 0:
                    raise ValueError("camera at the ground point")
                half = atanf(div(h, e))
                widen, near, far, kind, depth = F(5.5), sub(sub(e, g), F(6)), add(e, h), 2, strength
            rec["entries"][k] = (typ, strength, pos, dirn)
            if h > e:
                continue
            cone = mul(F(0.9), half)
            if kind == 2:
                u = vsub(pos, cam)
                dd = length(u)
                kk = fl(F(1) / dd)
                n = [mul(kk, u[0]), mul(kk, u[1]), mul(kk, u[2]), u[3]]
                zz = mul(dot3(n, dirn), F(2))
                q = vsub(vscale(dirn, zz), n)
                pos = vadd(pos, vscale(q, dd))
                dirn = normalize(vsub(centre, pos))
                rec["entries"][k] = (typ, strength, pos, dirn)
            view = look_at(pos, dirn)
            clip, scale, offset = clip_of(view, cone, near, far, depth, widen)
            slots.append(dict(caster=rec["caster"], strength=strength, cone=cone, type=kind, view=view,
                              clip=clip, scale=scale, offset=offset,
                              dir=dirn if kind == 1 else vneg(dirn), centre=centre))
    return records, cursor, slots, entries_of


def expected_listing(s, slots, entries_of, system_clips):
    """Each slot on each receiver entry it reaches: near enough to the
    caster and a box not wholly outside the slot's own clip volume."""
    lists = [[] for _ in entries_of]
    radius = F(s["radius"])
    for k, slot in enumerate(slots):
        for j, entry in enumerate(entries_of):
            r = s["receivers"][entry["receiver"]]
            if not r["present"] or not r["flags"] & (0x20 if slot["type"] == 1 else 0x40):
                continue
            if not radius > length(vsub(slot["centre"], entry["centre"])):
                continue
            lo, hi = r["lo"], r["hi"]
            if r["has_t"]:
                lo, hi = transform(lo, r["t"]), transform(hi, r["t"])
            code = sv.clip_flags(np.array([system_clips[k]], dtype=F), np.array([lo], dtype=F),
                                 np.array([hi], dtype=F), F(0))[0]
            if code != 128 and len(lists[j]) < 24:
                lists[j].append(k)
    return lists


def ulps(a, b):
    ia = int(np.array([F(a)], dtype=F).view(np.int32)[0])
    ib = int(np.array([F(b)], dtype=F).view(np.int32)[0])
    return abs(ia - ib)


def check(case):
    s = read_input(case[:IN])
    got = case[IN:]
    g = got.view(F)
    try:
        records, cursor, slots, entries_of = model(s)
    except ValueError as e:
        return "model raised %s" % e
    want = [len(records)]
    for rec in records:
        part = [rec["caster"], rec["max"], len(rec["entries"])]
        for typ, strength, pos, dirn in rec["entries"]:
            part += [typ, bits(strength)] + [bits(c) for c in pos] + [bits(c) for c in dirn]
        want += part + [0] * (23 - len(part))
    want += [0] * (47 - len(want))
    if list(got[:47]) != want:
        return "records: model %s, system %s" % (want, got[:47].tolist())
    if int(got[47]) != cursor:
        return "cursor: model %d, system %d" % (cursor, int(got[47]))
    if int(got[48]) != len(slots):
        return "slot count: model %d, system %d" % (len(slots), int(got[48]))
    clips = []
    for k, slot in enumerate(slots):
        o = 49 + 49 * k
        exact = [slot["caster"], bits(slot["strength"])]
        if [int(got[o]), int(got[o + 1])] != exact or int(got[o + 3]) != slot["type"] or \
                int(got[o + 4]) != 0xFFFF:
            return "slot %d header: model %s type %d, system %s" % (k, exact, slot["type"], got[o:o + 5].tolist())
        if ulps(g[o + 2], slot["cone"]) > 4:
            return "slot %d cone: model %r, system %r" % (k, slot["cone"], g[o + 2])
        view = slot["view"].view(np.uint32)
        if not np.array_equal(got[o + 5:o + 21], view):
            return "slot %d view differs" % k
        clip = g[o + 21:o + 37]
        if np.any(np.abs(clip.astype(np.float64) - slot["clip"]) > 1e-4 * (1 + np.abs(slot["clip"]))):
            return "slot %d clip: model %s, system %s" % (k, slot["clip"].tolist(), clip.tolist())
        tail = np.concatenate([slot["scale"], slot["offset"], np.array(slot["dir"], dtype=F)]).view(np.uint32)
        if not np.array_equal(got[o + 37:o + 49], tail):
            return "slot %d texture mapping or direction: model %s, system %s" % (
                k, tail.tolist(), got[o + 37:o + 49].tolist())
        clips.append(clip)
    lists = expected_listing(s, slots, entries_of, clips)
    want = [len(entries_of)]
    for entry, listed in zip(entries_of, lists):
        part = [entry["receiver"]] + [bits(c) for c in entry["centre"]] + [len(listed)] + listed
        want += part + [0] * (10 - len(part))
    want += [0] * (21 - len(want))
    if list(got[245:266]) != want:
        return "receiver entries: model %s, system %s" % (want, got[245:266].tolist())
    return None


def main():
    words = np.fromfile(sys.argv[1], dtype=np.uint32)
    if words.size % (IN + OUT) != 0:
        print("reference: the case file is not whole cases")
        return 1
    cases = words.reshape(-1, IN + OUT)
    wrong = 0
    for k, case in enumerate(cases):
        problem = check(case)
        if problem:
            wrong += 1
            if wrong <= 5:
                print("case %d: %s" % (k, problem))
    if wrong:
        print("%d of %d cases differ" % (wrong, len(cases)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
