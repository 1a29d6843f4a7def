#!/usr/bin/env python3
"""Writes PAR particle-definition texts with the 2,672-byte record each one
must parse into, packed here straight from the values the text was written
from (numpy float32 for the console's single-precision steps), and one-line
mutants of them with the exact error each must raise."""

import random
import struct
import sys

import numpy as np

SIZE = 2672
F = np.float32


def to_float(value):
    """A double as the console converts it: nearest float, one step toward
    zero when that came out larger in magnitude."""
    if value == 0.0:
        return F(0.0)
    f = F(value)
    if abs(float(f)) > abs(value):
        f = np.nextafter(f, F(0.0))
    return f


def recip(v):
    return F(1.0) / max(F(1e-7), v)


class Record:
    def __init__(self):
        self.b = bytearray(b"\xa5" * SIZE)

    def f(self, off, *values):
        for k, v in enumerate(values):
            self.b[off + 4 * k:off + 4 * k + 4] = struct.pack("<f", float(F(v)))

    def i(self, off, value):
        self.b[off:off + 4] = struct.pack("<I", value & 0xFFFFFFFF)

    def byte(self, off, value):
        self.b[off] = value

    def getf(self, off):
        return F(struct.unpack("<f", self.b[off:off + 4])[0])

    def getu(self, off):
        return struct.unpack("<I", self.b[off:off + 4])[0]

    def identity(self, off):
        for r in range(4):
            self.f(off + 16 * r, *[1.0 if r == c else 0.0 for c in range(4)])

    def key(self, off, name):
        name = name.split(".")[0].split("\\")[-1][:16].lower()
        raw = name.encode("ascii")
        self.b[off:off + len(raw)] = raw
        if len(raw) < 16:
            self.b[off + len(raw)] = 0


class Values:
    """Decimal texts of random values; each gives (text, double)."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def flt(self, low=-100.0, high=100.0):
        text = f"{self.rng.uniform(low, high):.7g}"
        return text, float(text)

    def pos(self, low=0.5, high=50.0):
        return self.flt(low, high)

    def integer(self, low=-1000, high=1000):
        return self.rng.randint(low, high)


def build(seed, version, kind, children=(), priority=None, texture="C:\\fx\\Smoke.tga",
          name="C:\\FX\\Fire.Big.par", alpha=2):
    """One PAR text and its record. children: list of (name, triggers or None,
    with_m)."""
    v = Values(seed)
    V = to_float(float(version))
    rec = Record()
    lines = []

    def add(line):
        lines.append(line)

    def floats(n, **kw):
        pairs = [v.flt(**kw) for _ in range(n)]
        return " ".join(t for t, _ in pairs), [to_float(d) for _, d in pairs], [d for _, d in pairs]

    add(f"{version} ;version")
    add(f"{kind} ;emitter type")
    rec.i(0, 0x4DFB90 if kind == 0 else 0x4DFB70)
    rec.byte(4, kind)
    t, h3, _ = floats(3)
    add(t + " ;light")
    rec.f(0x140, *h3)
    t, h4, _ = floats(1)
    add(t + " ;h4")
    a, b = v.integer(), v.integer()
    add(f"{a} {b} ;count")
    rec.i(0x00C, a)
    rec.f(0x010, F(b))
    t, _, d = floats(2)
    add(t + " ;size")
    rec.f(0x014, to_float(d[0] * 0.5), to_float(d[1]))
    for off in (0x01C, 0x024):
        t, _, d = floats(2)
        add(t + " ;pair")
        rec.f(off, to_float(d[0] * 0.5), recip(to_float(d[1])))
    t, h9, _ = floats(2)
    add(t + " ;colour")
    if V < F(1.9):
        h9 = [x * F(0.5) for x in h9]
    rec.f(0x050, h9[0])
    rec.f(0x02C, h9[1])
    rec.f(0x14C, h9[0])
    t, h10, _ = floats(2, low=-0.5, high=20.0)
    add(t + " ;rate")
    rec.f(0x030, h9[0] / max(F(1e-7), h10[0]), recip(h10[1]))
    if V >= F(2.0):
        n = v.integer()
        ft, fv = v.flt()
        add(f"{n} {ft} ;alternate")
        rec.i(0x058, n)
        rec.f(0x054, to_float(fv))
    else:
        rec.i(0x058, 0)
    add(f"{alpha} ;alphaMode")
    rec.i(0x038, alpha)
    n = v.integer(0, 4)
    t, _, d = floats(3, low=0.0, high=2.0)
    add(f"{n} {t} ;passes")
    rec.i(0x03C, n)
    rec.f(0x040, to_float(d[0]), to_float(d[1] * 128.0), to_float(d[2]))
    if V >= F(1.9):
        t, h14, _ = floats(1)
        add(t + " ;spread")
        rec.f(0x04C, h14[0])
    else:
        rec.f(0x04C, 0.0)
    if priority is not None:
        add(f"{priority} ;sort")
        rec.i(0x05C, priority)
    else:
        rec.i(0x05C, 0)
    if V >= F(1.5):
        n = v.integer(0, 5000)
        add(f"{n} ;count word")
        rec.i(0x060, n)
    else:
        rec.i(0x060, 0)
    if V >= F(1.9):
        flag = v.rng.choice(["0", "0.0", "2.5", "-1"])
        add(f"{flag} ;flag")
        rec.byte(0x064, 1 if float(flag) != 0.0 else 0)
        t, h18, _ = floats(3)
        add(t + " ;wind")
        rec.f(0x068, *h18)
    else:
        rec.byte(0x064, 0)
        rec.f(0x068, 0.0)
    if V >= F(2.0):
        n = v.integer(0, 1)
        add(f"{n} ;game light")
        rec.i(0x8F0, n)
    else:
        rec.i(0x8F0, 0)
    add("draw block follows ;text")
    texture_name = ""
    if texture is None:
        add(" ;none")
    else:
        add(texture + " ;texture")
        texture_name = texture.split("\\")[-1][:-4] + ".tdx"
    add("unread ;text")
    add("unread too ;text")
    t, ha, _ = floats(4, low=-1.0, high=8.0)
    add(t + " ;A")
    rec.f(0x15C, recip(ha[3]))
    t, hb, _ = floats(4, low=-1.0, high=8.0)
    add(t + " ;B")
    rec.f(0x16C, recip(hb[3]))
    add(name + " ;name")
    rec.key(0x170, name)
    add(f"{len(children)} ;children")
    rec.i(0x180, len(children))
    for k, (child, triggers, with_m) in enumerate(children):
        base = 0x190 + 224 * k
        rec.b[base:base + 16] = bytes(16)
        add(child + " ;child")
        rec.key(base, child)
        if triggers is None:
            add("7 ;x count")
            rec.i(base + 0x10, 1)
            rec.f(base + 0x14, 0.0)
            rec.f(base + 0x54, 1.0)
        else:
            add(f"{len(triggers)} ;n")
            rec.i(base + 0x10, len(triggers))
            if triggers:
                texts = []
                for j, (frame, value) in enumerate(triggers):
                    texts.append(f"{frame} {value}")
                    rec.f(base + 0x14 + 4 * j, F(frame) / F(60.0))
                    rec.f(base + 0x54 + 4 * j, to_float(float(value)))
                # The pairs may run over several lines.
                add(" ".join(texts[:2]))
                if len(texts) > 2:
                    add(" ".join(texts[2:]))
        place = base + 0xA0
        rec.identity(place)
        t, r0, _ = floats(3)
        add(t + " ;row0")
        rec.f(place, *r0)
        t, r1, _ = floats(3)
        add(t + (" m" if with_m else " ;row1"))
        rec.f(place + 16, *r1)
        if with_m:
            t, r2, _ = floats(3)
            add(t + " ;row2")
            rec.f(place + 32, *r2)
            t, r3, _ = floats(3)
            add(t + " ;row3")
            rec.f(place + 48, *r3)
        else:
            rec.b[place + 48:place + 64] = rec.b[place:place + 16]
    low, high = [0.0] * 3, [0.0] * 3
    if V >= F(1.6):
        t, k1, _ = floats(3)
        add(t + " ;low")
        if V >= F(1.7):
            low = k1
            t, high, _ = floats(3)
            add(t + " ;high")
    rec.f(0x890, *low, 1.0)
    rec.f(0x8A0, *high, 1.0)
    rec.identity(0x8B0)
    if V >= F(1.9):
        for r in range(3):
            t, row, _ = floats(3)
            add(t + " ;orientation")
            rec.f(0x8B0 + 16 * r, *row)
    if kind == 0:
        e = {}
        for key in ("E1", "E2", "E3"):
            t, e[key], _ = floats(2)
            add(t + " ;" + key)
        t, e["E4"], _ = floats(2, low=0.1, high=3.0)
        add(t + " ;friction")
        t, e["E5"], _ = floats(1)
        add(t + " ;E5")
        t, e["E6"], _ = floats(2)
        add(t + " ;E6")
        e7, e8 = [F(0.0), F(0.0)], 0
        if V >= F(1.5):
            t, e7, _ = floats(2)
            add(t + " ;E7")
            e8 = v.integer(0, 1)
            add(f"{e8} ;endless")
        rep, forever = 1, 0
        if V >= F(2.0):
            r, fl = v.integer(0, 3), v.integer(0, 1)
            add(f"{r} {fl} ;repeat")
            rep, forever = (r or 1), (1 if fl else 0)
        rec.i(0x8F4, e8)
        rec.f(0x990, e["E1"][0], e["E1"][1], e["E3"][0], e["E3"][1], e["E2"][0], e["E2"][1],
              e["E4"][0], e["E4"][1] / e["E4"][0], e["E5"][0], 0.0, e["E6"][0], e["E6"][1], e7[0], e7[1])
        rec.i(0x9C8, rep)
        rec.byte(0x9CC, forever)
        g = rec.getf
        rec.f(0x900, e["E1"][0], e["E3"][0], e["E6"][0], e["E5"][0])
        rec.f(0x910, e["E1"][1], e["E3"][1], e["E6"][1], 0.0)
        rec.f(0x920, 0.0, e["E2"][0], e7[0], e7[1])
        rec.f(0x930, 0.0, e["E2"][1], g(0x02C), g(0x018))
        rec.f(0x940, g(0x030), g(0x034), g(0x01C), g(0x024))
        rec.f(0x950, g(0x15C), g(0x16C), g(0x020), g(0x028))
        rec.f(0x960, ha[0], ha[1], ha[2], h4[0])
        rec.f(0x970, hb[0], hb[1], hb[2], F(rec.getu(0x060)))
        rec.f(0x980, g(0x140), g(0x144), g(0x148), g(0x14C))
    else:
        t, s1, _ = floats(3)
        add(t + " ;S1")
        t, s2, _ = floats(2)
        add(t + " ;S2")
        t, s3, _ = floats(2)
        s3i = v.integer()
        add(f"{t} {s3i} ;S3")
        s456 = []
        for key in ("S4", "S5", "S6"):
            t, s, _ = floats(3)
            add(t + " ;" + key)
            s456.append(s)
        t, s7, _ = floats(4)
        add(t + " ;S7")
        t, s8, _ = floats(4)
        add(t + " ;S8")
        s9 = v.integer(0, 1)
        add(f"{s9} ;endless")
        if s9:
            s3i = -1
        rec.f(0xA20, *s1, *s2, *s3)
        rec.i(0xA3C, s3i)
        rec.f(0xA40, *s456[0], 1.0, *s456[1], 1.0, *s456[2], 1.0)
        rec.f(0x980, s7[0], s8[0], s7[1], s8[1], s7[1], s8[1], s7[2], s8[2], s7[2], s8[2], s7[3], s8[3])
        rec.i(0x8F4, s9)
        g = rec.getf
        rec.f(0x910, s3[0], s3[1], g(0x02C), g(0x018))
        rec.f(0x920, g(0x030), g(0x034), g(0x01C), g(0x024))
        rec.f(0x930, g(0x15C), g(0x16C), g(0x020), g(0x028))
        rec.f(0x940, s2[1], s1[2], s2[0], 0.0)
        rec.f(0x974, g(0x04C), 1.0 if rec.b[0x064] else 0.0)
        rec.f(0x900, g(0x140), g(0x144), g(0x148), g(0x14C))
        rec.f(0x950, ha[0], ha[1], ha[2], h4[0])
        rec.f(0x960, hb[0], hb[1], hb[2], F(rec.getu(0xA3C)))
    return "\n".join(lines) + "\n", bytes(rec.b), texture_name


def cases():
    kids = [("Spark.par", [(0, 1.0), (30, 0.5), (-1, 2.0), (16777215, 0.25)], True),
            ("C:\\fx\\Smoke", None, False),
            ("Embers", [], False)]
    eight = [(f"child{k}", [(k * 10, 1.0)] if k % 2 else None, k % 3 == 0) for k in range(8)]
    yield "type0 v2.1 with children", build(1, "2.1", 0, kids, priority=7)
    yield "type0 v2.0", build(2, "2.0", 0, kids[:1], texture=None, alpha=0)
    yield "type0 v1.9 eight children", build(3, "1.9", 0, eight, alpha=1)
    yield "type0 v1.7", build(4, "1.7", 0, kids[1:], name="dir.old\\spark")
    yield "type0 v1.6 (reads as 1.5999999)", build(5, "1.6", 0)
    yield "type0 v1.5", build(6, "1.5", 0, priority=4000000000)
    yield "type0 v1.0", build(7, "1.0", 0, kids[2:], alpha=3)
    yield "type0 v0", build(8, "0", 0, name="TwentyCharacterName1")
    yield "type1 v2.1", build(9, "2.1", 1, kids, priority=3)
    yield "type1 v1.9", build(10, "1.9", 1, kids[:2])
    yield "type1 v1.5", build(11, "1.5", 1, texture="a\\b\\.tga", alpha=1)
    yield "emitterType 256 is type 0", build(12, "2.0", 256 & 0xFF, kids[:1])


def replace_line(text, index, line):
    lines = text.split("\n")
    lines[index] = line
    return "\n".join(lines)


def find_line(text, label):
    for k, line in enumerate(text.split("\n")):
        if line.endswith(label):
            return k
    raise KeyError(label)


def mutants():
    base, _, _ = build(1, "2.1", 0, [("Spark.par", [(0, 1.0), (30, 0.5)], False)])
    t1, _, _ = build(9, "2.1", 1, [("Spark.par", None, False)])

    def at(label, line, text=base):
        return replace_line(text, find_line(text, label), line)

    def msg(text, address):
        return f"particle definition: unhosted {text} ({address})"

    yield "texture without backslash", at(";texture", "Smoke.tga ;texture"), msg("a PAR read outside the text", "003a43a0")
    yield "text ends at the trigger count", base[:base.index("2 ;n") + 1], msg("a PAR read outside the text", "003a43a0")
    yield "name in the first column", at(";name", ";name"), msg("a name field with ';' in the first column (length -1)", "003a5550")
    yield "name of 128 characters", at(";name", "x" * 128 + " ;name"), msg("a name of 0x80 or more characters (the stack buffer)", "003a5550")
    yield "name with a byte above 0x7f", at(";name", "Feu\xe9 ;name"), msg("tolower of a byte above 0x7f (a negative _ctype_ index)", "0012b270")
    yield "emitterType 2", at(";emitter type", "2 ;emitter type"), msg("an emitterType above 1 (the ZH stores the type to address 4)", "003a5850")
    yield "nine children", at(";children", "9 ;children"), msg("more than 8 children (the child blocks overrun the bounds at +890)", "003a4cb0")
    yield "seventeen triggers", at(";n", "17 ;n"), msg("more than 16 trigger frames (they overrun +1e4)", "003a4d68")
    yield "trigger frame 2^24", at(";n", "1 ;n\n16777216 1.0"), msg("a trigger frame beyond 2^24 (the soft-double rounding)", "0011b888")
    yield "trigger frame -2^24", at(";n", "1 ;n\n-16777216 1.0"), msg("a trigger frame beyond 2^24 (the soft-double rounding)", "0011b888")
    yield "zero frictionInAir", at(";friction", "0 2 ;friction"), msg("a zero frictionInAir (the ZH div.s by zero)", "003a40a0")
    yield "1e39 on a light line", at(";light", "1 1e39 1 ;light"), msg("a double outside the normal float range", "0011c928")
    yield "1e-39 on a light line", at(";light", "1 1e-39 1 ;light"), msg("a double outside the normal float range", "0011c928")
    yield "2.2e-38 halved", at(";size", "2.2e-38 1 ;size"), msg("a double outside the normal float range", "0011c928")
    yield "inf", at(";h4", "inf ;h4"), msg("a double outside the normal float range", "0011c928")
    yield "no final line break", base.rstrip("\n"), msg("strchr '\\n' past the end of the PAR text (the ZH dereferences 0)", "00129088")
    yield "type1 without its last line", t1[:t1.index(";S8")], msg("strchr '\\n' past the end of the PAR text (the ZH dereferences 0)", "00129088")
    yield "no ';' for the sort line", base[:base.index(";spread") + len(";spread") + 1] + "5 x\n", msg("strchr ';' past the end of the PAR text (the ZH dereferences 0)", "00129088")


def c_bytes(data):
    return ", ".join(f"0x{c:02X}" for c in data) or "0"


def c_string(text):
    return "\"" + "".join(c if c.isalnum() or c in " .,;:'()-+" else f"\\{ord(c):03o}" for c in text) + "\""


def main():
    out = ["// Generated by make_par_cases.py: PAR texts, their records and mutants.",
           "#include \"par_cases.h\"", "namespace tovik::test {"]
    entries = []
    for k, (name, (text, record, texture)) in enumerate(cases()):
        data = text.encode("latin-1")
        out.append(f"static const unsigned char kParText{k}[] = {{{c_bytes(data)}}};")
        out.append(f"static const unsigned char kParRecord{k}[] = {{{c_bytes(record)}}};")
        entries.append(f"{{{c_string(name)}, kParText{k}, {len(data)}, kParRecord{k}, {c_string(texture)}}}")
    out.append("const ParCase kParCases[] = {" + ",\n    ".join(entries) + "};")
    out.append(f"const std::size_t kParCaseCount = {len(entries)};")
    entries = []
    for k, (name, text, error) in enumerate(mutants()):
        data = text.encode("latin-1")
        out.append(f"static const unsigned char kParMutant{k}[] = {{{c_bytes(data)}}};")
        entries.append(f"{{{c_string(name)}, kParMutant{k}, {len(data)}, {c_string(error)}}}")
    out.append("const ParMutant kParMutants[] = {" + ",\n    ".join(entries) + "};")
    out.append(f"const std::size_t kParMutantCount = {len(entries)};")
    out.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
