#!/usr/bin/env python3
"""Writes fixed particle batches (definition block, batch block, seed) for
the WX1 particle programs with the positions, colours and result address -
or the error - that the numpy transcription of the programs
(wx1_particle_model.py on wx1_model.py) gives."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wx1_model import Machine, Wx1Error  # noqa: E402
from wx1_particle_model import type0, type1  # noqa: E402
from wx1_sprite_model import box_visibility, heat_haze, sprites  # noqa: E402

BASE = 256


def f(values):
    return [int(w) for w in np.asarray(values, dtype=np.float32).view(np.uint32)]


def definition(rng, program, heat=0.0, rotating=0.0, axis=None):
    """Quadwords 15 to 32 of an emitter's definition block."""
    q = [f(rng.uniform(-2.0, 2.0, 4)) for _ in range(18)]
    q[0] = f(rng.uniform(-50.0, 50.0, 4))                                    # origin
    q[1] = [int(v) for v in rng.integers(0, 256, 3)] + f([rng.uniform(0.2, 1.0)])
    if program in (0, 1):
        shift = 1 if program == 1 else 0
        q[2] = f(list(axis if axis is not None else rng.uniform(-1.0, 1.0, 3)) + [rng.uniform(0.5, 2.0)])
        q[3] = f([rng.uniform(0.0, 3.0), rng.uniform(0.0, 2.0), rng.uniform(0.2, 1.0), rng.uniform(0.0, 0.5)])
        q[4] = f(list(rng.uniform(-1.0, 1.0, 3)) + [heat])                      # vf24
        if shift:
            q[5] = f(rng.uniform(0.5, 2.0, 4))                                 # vf15
        q[5 + shift] = f([rng.uniform(0.5, 1.0), rng.uniform(0.5, 3.0), rng.uniform(1.0, 4.0), rng.uniform(0.0, 2.0)])
        q[6 + shift] = f(rng.uniform(0.0, 0.5, 4))
        q[12 + shift] = f(list(rng.uniform(0.0, 1.0, 3)) + [rotating])         # vf19
    else:
        q[2] = f(list(axis if axis is not None else rng.uniform(-1.0, 1.0, 3)) + [rotating])  # vf2
        q[3] = f([rng.uniform(0.0, 1.0), rng.uniform(0.5, 1.0), rng.uniform(0.0, 1.0), rng.uniform(0.0, 1.0)])
        q[8] = f([rng.uniform(0.5, 1.5), rng.uniform(0.0, 0.5), rng.uniform(0.0, 1.0), rng.uniform(0.5, 2.0)])
        q[11] = f([rng.uniform(0.0, 3.0), rng.uniform(0.0, 1.0), rng.uniform(0.0, 1.0), rng.uniform(0.5, 2.0)])
        q[14] = f([rng.uniform(0.5, 2.0), rng.uniform(0.0, 1.0), heat, rng.uniform(0.0, 1.0)])  # vf20
        q[13] = f(list(rng.uniform(0.0, 1.0, 3)) + [rng.uniform(1.0, 3.0)])    # vf19
    return q


def batch(rng, count_word):
    b = [f(rng.uniform(-10.0, 10.0, 4)) for _ in range(13)]
    b[11] = [count_word, 0x602F4000, 0, 0]
    b[12] = f(rng.uniform(0.0, 1.0, 4))
    return b


def run(program, defn, blk):
    m = Machine()
    for k, quad in enumerate(defn):
        m.mem[15 + k] = list(quad)
    for k, quad in enumerate(blk):
        m.mem[BASE + k] = list(quad)
    try:
        if program == 2:
            address = type1(m, BASE)
        else:
            address = type0(m, BASE, shard=(program == 1))
    except Wx1Error as e:
        return None, str(e), [], []
    n = blk[11][0] & 0x7FFF
    positions = [m.mem[(BASE + 12 + i) & 0x3FF] for i in range(n)]
    colours = [m.mem[(BASE + 12 + n + i) & 0x3FF] for i in range(n)]
    return address, "", positions, colours


def cases():
    out = []
    for program in (0, 1, 2):
        rng = np.random.default_rng(2600 + program)
        for n in (1, 14, 33):
            for seed in range(2):
                out.append((f"program {program}, n {n}, seed {seed}", program, definition(rng, program), batch(rng, n | 0x8000)))
        out.append((f"program {program}, rotating sprites", program, definition(rng, program, rotating=1.0), batch(rng, 14)))
        out.append((f"program {program}, heat haze", program, definition(rng, program, heat=3.0), batch(rng, 14)))
        out.append((f"program {program}, 65536 selects no heat haze", program, definition(rng, program, heat=65536.0), batch(rng, 5)))
        out.append((f"program {program}, n 0 runs one pass", program, definition(rng, program), batch(rng, 0)))
        # Exponent-255 and denormal patterns in the definition block.
        d = definition(rng, program)
        d[7] = [0x7F800000, 0xFF900000, 0x00400000, 0x7F7FFFFF]
        d[10] = [0x80000001, 0x7FFFFFFF, 0x3F800000, 0x00000003]
        out.append((f"program {program}, exponent-255 and denormal words", program, d, batch(rng, 33)))
        if program != 1:
            out.append((f"program {program}, zero axis", program, definition(rng, program, axis=[0.0, 0.0, 0.0]), batch(rng, 14)))
        if program in (0, 1):
            # Every particle born after the emitter's age: t = 0.0001 / lifetime.
            d = definition(rng, program)
            shift = 1 if program == 1 else 0
            d[3][0] = f([0.0])[0]
            d[5 + shift][3] = f([5.0])[0]
            d[6 + shift][3] = 0
            out.append((f"program {program}, negative ages", program, d, batch(rng, 14)))
        else:
            # A life value of 2^31 + 512: FTOI0 saturates, so its fraction is
            # 512 and three times it 1536, whose load address (1536 + 30
            # modulo 1024) lies outside the definition block.
            d = definition(rng, program)
            d[11][0] = f([2147484160.0])[0]
            d[11][3] = f([0.5])[0]
            out.append((f"program {program}, a load outside the definition block", program, d, batch(rng, 3)))
    return out


def sprite_cases():
    rng = np.random.default_rng(2610)
    out = []

    def lists(n):
        pos = [f(list(rng.uniform(-3.0, 3.0, 3)) + [rng.uniform(0.1, 1.0)]) for _ in range(n)]
        col = [[int(v) for v in rng.integers(0, 256, 4)] for _ in range(n)]
        return pos, col

    def consts(count):
        c = [f(rng.uniform(-1.0, 1.0, 4)) for _ in range(count)]
        c[3] = f(list(rng.uniform(-1.0, 1.0, 3)) + [rng.uniform(2.0, 4.0)])   # keeps w mostly positive
        c[4] = f([320.0, -224.0, 16777215.0 / 2.0, 1.0])                        # screen scale
        c[5] = f([2048.0, 2048.0, 16777215.0 / 2.0, 0.0])                       # screen offset
        c[6] = f([rng.uniform(0.5, 2.0), rng.uniform(0.5, 2.0), 0.0, 0.0])
        return c

    for program in (0x5E0, 0x8A0, 0x1CC8):
        for n in (0, 1, 14, 33):
            pos, col = lists(n)
            out.append((f"program {program:#x}, {n} sprites", program, pos, col,
                        consts(9 if program == 0x1CC8 else 7)))
        # w = 0 after the matrix for every sprite: Q saturates.
        c = consts(9 if program == 0x1CC8 else 7)
        for r in range(4):
            c[r][3] = 0
        pos, col = lists(5)
        pos[0] = [0, 0, 0, f([1.0])[0]]
        out.append((f"program {program:#x}, w = 0", program, pos, col, c))
        # The identity: a sprite exactly on the boundary is inside.
        c = consts(9 if program == 0x1CC8 else 7)
        for r in range(4):
            c[r] = f([1.0 if k == r else 0.0 for k in range(4)])
        pos, col = lists(4)
        pos[1] = f([1.0, -1.0, 0.5, 0.5])
        pos[2] = f([1.5, 0.0, 0.0, 0.5])
        out.append((f"program {program:#x}, the clip boundary", program, pos, col, c))
    return out


def box_cases():
    rng = np.random.default_rng(2611)
    out = []
    for k in range(200):
        matrix = [f(rng.uniform(-1.0, 1.0, 4)) for _ in range(4)]
        matrix[3] = f(list(rng.uniform(-1.0, 1.0, 3)) + [rng.uniform(0.5, 3.0)])
        a = rng.uniform(-3.0, 3.0, 3)
        b = a + rng.uniform(0.0, 2.0 if k % 2 else 0.2, 3)
        out.append((f([*a, 1.0]), f([*b, 1.0]), matrix))
    identity = [f([1.0 if c == r else 0.0 for c in range(4)]) for r in range(4)]
    out.append((f([-0.5, -0.5, -2.0, 1.0]), f([0.5, 0.5, 0.5, 1.0]), identity))   # straddles the near limit
    out.append((f([-0.5, -0.5, -0.5, 1.0]), f([0.5, 0.5, 0.5, 1.0]), identity))   # inside
    out.append((f([-1.0, -1.0, -1.0, 1.0]), f([1.0, 1.0, 1.0, 1.0]), identity))   # on the planes
    out.append((f([2.0, -0.5, -0.5, 1.0]), f([3.0, 0.5, 0.5, 1.0]), identity))    # outside
    out.append((f([0.5, -0.5, -0.5, 1.0]), f([3.0, 0.5, 0.5, 1.0]), identity))    # partly outside
    out.append((f([0.0, 0.0, 0.0, 0.0]), [0xFFFFFFFF, 0, 0, 0], identity))        # empty box
    return out


def words(quads):
    return ", ".join("{" + ", ".join(f"0x{w:08X}u" for w in q) + "}" for q in quads)


def main():
    lines = [
        "// Generated by make_wx1_cases.py: particle batches with the results the numpy",
        "// transcription of the WX1 particle programs gives.",
        "#include \"wx1_cases.h\"",
        "namespace tovik::test {",
    ]
    entries = []
    for k, (name, program, defn, blk) in enumerate(cases()):
        address, error, positions, colours = run(program, defn, blk)
        lines.append(f"static const Wx1Words kDefinition{k}[] = {{{words(defn)}}};")
        lines.append(f"static const Wx1Words kBatch{k}[] = {{{words(blk)}}};")
        if positions:
            lines.append(f"static const Wx1Words kPositions{k}[] = {{{words(positions)}}};")
            lines.append(f"static const Wx1Words kColours{k}[] = {{{words(colours)}}};")
            refs = f"kPositions{k}, kColours{k}, {len(positions)}"
        else:
            refs = "nullptr, nullptr, 0"
        entries.append(f"{{\"{name}\", {program}, kDefinition{k}, kBatch{k}, 0x{address or 0:X}u, \"{error}\", {refs}}}")
    lines.append("const Wx1ParticleCase kWx1ParticleCases[] = {" + ",\n    ".join(entries) + "};")
    lines.append(f"const std::size_t kWx1ParticleCaseCount = {len(entries)};")
    tags = [0x00001234, 0x10000000, 0x00005678, 0x20000000]
    entries = []
    for k, (name, program, pos, col, consts) in enumerate(sprite_cases()):
        if program == 0x1CC8:
            expected = heat_haze(pos, col, consts, tags)
        else:
            expected = sprites(program, pos, col, consts)
        lines.append(f"static const Wx1Words kSpritePositions{k}[] = {{{words(pos) or '{}'}}};")
        lines.append(f"static const Wx1Words kSpriteColours{k}[] = {{{words(col) or '{}'}}};")
        lines.append(f"static const Wx1Words kSpriteConstants{k}[] = {{{words(consts)}}};")
        lines.append(f"static const Wx1Words kSpriteOutput{k}[] = {{{words(expected) or '{}'}}};")
        entries.append(f"{{\"{name}\", 0x{program:X}u, kSpritePositions{k}, kSpriteColours{k}, {len(pos)}, "
                       f"kSpriteConstants{k}, kSpriteOutput{k}, {len(expected)}}}")
    lines.append("const Wx1SpriteCase kWx1SpriteCases[] = {" + ",\n    ".join(entries) + "};")
    lines.append(f"const std::size_t kWx1SpriteCaseCount = {len(entries)};")
    lines.append("const Wx1Words kWx1HeatHazeTags = {" + ", ".join(f"0x{w:08X}u" for w in tags) + "};")
    entries = []
    for lower, upper, matrix in box_cases():
        entries.append(f"{{{{{words([lower])}, {words([upper])}}}, {{{words(matrix)}}}, "
                       f"{box_visibility(lower, upper, matrix)}}}")
    lines.append("const Wx1BoxCase kWx1BoxCases[] = {" + ",\n    ".join(entries) + "};")
    lines.append(f"const std::size_t kWx1BoxCaseCount = {len(entries)};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
