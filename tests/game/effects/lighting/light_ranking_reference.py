#!/usr/bin/env python3
"""Checks which lights become a caster record's shadow entries, in which
order and with which strengths, against a brute-force float32 model: every
light's reach and key worked out one by one, the candidates ordered by key,
the first ones within the caster cap turned into entries and stored as the
record's rules say. Each case is 189 32-bit words (see the test)."""

import sys

import numpy as np

F = np.float32
WORDS = 189
LIGHT_WORDS = 15
np.seterr(all="ignore")


def fl(x):
    x = F(x)
    b = np.array([x], dtype=F).view(np.uint32)[0]
    if (b & 0x7F800000) == 0:
        return np.array([b & 0x80000000], dtype=np.uint32).view(F)[0]
    return x


def mul(a, b):
    return fl(F(a) * F(b))


def add(a, b):
    return fl(F(a) + F(b))


def sub(a, b):
    return fl(F(a) - F(b))


def div(a, b):
    if F(b) == 0:
        raise ValueError("division by zero")
    return fl(F(a) / F(b))


def dot3(a, b):
    return add(mul(a[2], b[2]), add(mul(a[1], b[1]), mul(a[0], b[0])))


def vsub(a, b):
    return [sub(a[i], b[i]) for i in range(4)]


def length(v):
    return fl(np.sqrt(F(abs(dot3(v, v)))))


def normalize(v):
    q = dot3(v, v)
    r = div(F(1), np.sqrt(F(abs(q))))
    return [mul(v[0], r), mul(v[1], r), mul(v[2], r), v[3]]


def bits(x):
    return int(np.array([F(x)], dtype=F).view(np.uint32)[0])


def read_light(w):
    """One light of 15 words: type, value, attenuation start, range, inverse
    intensity, position, direction, cosine outer, cosine inner."""
    g = w.view(F)
    return dict(type=int(w[0]), value=g[1], att=g[2], range=g[3], inv=g[4],
                pos=[g[5 + i] for i in range(4)], dir=[g[9 + i] for i in range(4)],
                co=g[13], ci=g[14])


def store_entry(entries, e, limit):
    """A record's store: appended below the limit, else over the first
    weaker entry in record order."""
    if not e[1] > 0:
        return
    if len(entries) < limit:
        entries.append(e)
        return
    for j, held in enumerate(entries):
        if held[1] < e[1]:
            entries[j] = e
            return


def light_entries(entries, entry_cap, caster_cap, max_entries, centre, lights):
    """The light pass of one caster record: every light's reach and key, the
    candidates by ascending key, the first caster-cap ones stored."""
    pairs = []
    for i, L in enumerate(lights):
        t = L["type"]
        if t in (4, 16):
            d2 = dot3(vsub(centre, L["pos"]), vsub(centre, L["pos"]))
            if not d2 < mul(L["range"], L["range"]):
                continue
            key = mul(L["inv"], d2)
            if t == 16 and L["ci"] != F(1):
                v = normalize(vsub(L["pos"], centre))
                if not sub(F(1), dot3(L["dir"], v)) <= sub(F(1), L["co"]):
                    continue
        elif t == 2:
            key = F(0)
        else:
            continue
        pairs.append((key, i))
    pairs.sort(key=lambda p: p[0])
    budget = caster_cap
    for key, i in pairs:
        if budget == 0:
            break
        L = lights[i]
        if not L["value"] > 0:
            continue
        if L["type"] == 2:
            e = (1, L["value"], [F(0)] * 4, [sub(F(0), c) for c in L["dir"]])
        else:
            v = vsub(L["pos"], centre)
            ln = length(v)
            u = [F(0)] * 4
            if L["type"] == 16:
                u = [div(v[0], ln), div(v[1], ln), div(v[2], ln), F(0)]
            d = max(sub(ln, L["att"]), F(0))
            r = sub(L["range"], L["att"])
            a = sub(F(1), div(d, r)) if r > d else F(0)
            if L["type"] == 16 and L["ci"] != F(1):
                fc = dot3(L["dir"], u)
                if L["co"] >= fc:
                    a = F(0)
                elif L["ci"] > fc:
                    inner = sub(F(1), L["ci"])
                    t = div(sub(sub(F(1), fc), inner), sub(sub(F(1), L["co"]), inner))
                    a = mul(sub(F(1), t), a)
            e = (0, mul(L["value"], min(F(1), max(F(0), a))), L["pos"], [F(0)] * 4)
        budget -= 1
        store_entry(entries, e, min(entry_cap, max_entries))


def model(case):
    f = case.view(F)
    entry_cap, caster_cap, max_entries = int(case[0]), int(case[1]), int(case[2])
    centre = [f[3 + i] for i in range(4)]
    n = int(case[7])
    lights = [read_light(case[8 + LIGHT_WORDS * k: 8 + LIGHT_WORDS * (k + 1)]) for k in range(n)]
    entries = []
    light_entries(entries, entry_cap, caster_cap, max_entries, centre, lights)
    out = [len(entries)]
    for t, s, p, d in entries:
        out += [t, bits(s)] + [bits(c) for c in p] + [bits(c) for c in d]
    out += [0] * (61 - len(out))
    return np.array(out, dtype=np.uint64).astype(np.uint32)


def main():
    words = np.fromfile(sys.argv[1], dtype=np.uint32)
    if words.size % WORDS != 0:
        print("reference: the case file is not whole cases")
        return 1
    cases = words.reshape(-1, WORDS)
    wrong = 0
    stored = 0
    for k, case in enumerate(cases):
        expected = model(case[:128])
        stored += int(expected[0])
        if not np.array_equal(expected, case[128:]):
            wrong += 1
            if wrong <= 5:
                print("case %d: model %s, system %s" % (k, expected[:23].tolist(), case[128:151].tolist()))
    if wrong:
        print("%d of %d cases differ" % (wrong, len(cases)))
        return 1
    if stored == 0:
        print("reference: no case stored an entry")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
