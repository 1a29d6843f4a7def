#!/usr/bin/env python3
"""Writes random scenarios for the sound processor model: QR-ADPCM data in
sound RAM, register and mask writes, key ons, key offs and renders, with the
output each render must give, worked out by a model of the voices written on
its own in Python."""

import random
import sys

COEF = [(0, 0), (60, 0), (115, -52), (98, -55), (122, -60)]
RAM_SIZE = 0x200000


def decode_frame(frame, history):
    flt, sh = frame[0] >> 4, frame[0] & 15
    if frame[0] == 0xC0 and not any(frame[1:]):
        flt = sh = 0
    c0, c1 = COEF[flt]
    s1, s2 = history
    out = []
    for i in range(28):
        nib = (frame[2 + i // 2] >> (4 * (i % 2))) & 15
        d = ((nib - 16) if nib >= 8 else nib) * 4096 >> sh
        y = max(-32768, min(32767, d + ((c0 * s1 + c1 * s2 + 32) >> 6)))
        s2, s1 = s1, y
        out.append(y)
    return out, frame[1], (s1, s2)


class Voice:
    def __init__(self):
        self.regs = [0, 0, 0, 0, 0]  # left, right, pitch, envelope 1, envelope 2
        self.start = 0
        self.loop = 0
        self.current = 0
        self.phase = 0
        self.level = 0
        self.wait = 0
        self.counter = 0
        self.prev = 0
        self.next = 0
        self.block = [0] * 28
        self.flags = 0
        self.pos = 28
        self.history = (0, 0)


class Model:
    def __init__(self):
        self.ram = bytearray(RAM_SIZE)
        self.voices = [[Voice() for _ in range(24)] for _ in range(2)]
        self.masks = {20: [0, 0], 24: [0, 0], 25: [0, 0], 26: [0, 0], 27: [0, 0]}

    def read_frame(self, v):
        a = v.current & 0x1FFFFF
        v.block, v.flags, v.history = decode_frame(self.ram[a:a + 16], v.history)
        if v.flags & 4:
            v.loop = v.current
        v.current += 16

    def key_on(self, v):
        v.current = v.loop = v.start
        v.history = (0, 0)
        v.pos = 28
        v.flags = 0
        v.wait = 0
        v.counter = 0
        v.phase = 1
        v.level = 0
        v.prev = v.next = 0
        self.read_frame(v)
        v.pos = 1
        v.next = v.block[0]

    def next_sample(self, v):
        if v.phase == 0:
            return 0
        if v.pos >= 28:
            if v.flags & 1:
                v.current = v.loop
                if not v.flags & 2:
                    v.phase = v.level = v.flags = 0
                    return 0
            self.read_frame(v)
            v.pos = 0
        s = v.block[v.pos]
        v.pos += 1
        return s

    @staticmethod
    def rate(r, dec, exp, level):
        shift, sub = r >> 2, r & 3
        step = ((sub - 8) if dec else (7 - sub)) * (1 << max(11 - shift, 0))
        wait = 1 << max(shift - 11, 0)
        if exp and dec:
            step = step * level >> 15
        if exp and not dec and level > 0x6000:
            wait = 4 << max(shift - 11, 0)
        return step, wait

    def envelope(self, v):
        v.wait -= 1
        if v.wait > 0:
            return
        w1, w2 = v.regs[3], v.regs[4]
        if v.phase == 1:
            step, wait = self.rate((w1 >> 8) & 0x7F, False, bool(w1 & 0x8000), v.level)
        elif v.phase == 2:
            step, wait = self.rate(4 * ((w1 >> 4) & 15), True, True, v.level)
        elif v.phase == 3:
            step, wait = self.rate((w2 >> 6) & 0x7F, bool(w2 & 0x4000), bool(w2 & 0x8000), v.level)
        else:
            step, wait = self.rate(4 * (w2 & 31), True, bool(w2 & 0x20), v.level)
        v.level = max(0, min(0x7FFF, v.level + step))
        v.wait = wait
        if v.phase == 1 and v.level >= 0x7FFF:
            v.phase = 2
        elif v.phase == 2 and v.level <= min(((w1 & 15) + 1) * 0x800, 0x7FFF):
            v.phase = 3
        elif v.phase == 4 and v.level == 0:
            v.phase = 0

    @staticmethod
    def gain(reg):
        assert not reg & 0x8000
        return 2 * reg - (0x10000 if reg & 0x4000 else 0)

    def render(self, frames, out):
        mix = [0] * (2 * frames)
        for core in range(2):
            for n in range(24):
                v = self.voices[core][n]
                if v.phase == 0:
                    continue
                left = (self.masks[24][core] >> n) & 1
                right = (self.masks[26][core] >> n) & 1
                gl = self.gain(v.regs[0]) if left else 0
                gr = self.gain(v.regs[1]) if right else 0
                step = min(v.regs[2], 0x3FFF)
                j = 0
                while j < frames and v.phase != 0:
                    s = v.prev + ((v.next - v.prev) * v.counter >> 12)
                    s = s * v.level >> 15
                    if left:
                        mix[2 * j] += s * gl >> 15
                    if right:
                        mix[2 * j + 1] += s * gr >> 15
                    self.envelope(v)
                    v.counter += step
                    while v.counter >= 4096 and v.phase != 0:
                        v.counter -= 4096
                        v.prev = v.next
                        v.next = self.next_sample(v)
                    j += 1
        return [max(-32768, min(32767, out[k] + mix[k])) for k in range(2 * frames)]


def random_frames(rng, count):
    data = bytearray()
    for i in range(count):
        flt = rng.randrange(5)
        sh = rng.randrange(13)
        flags = 0
        if i % 8 == 7:
            flags = rng.choice([1, 3, 7])
        elif i % 8 == 0:
            flags = rng.choice([0, 4])
        data += bytes([flt << 4 | sh, flags]) + bytes(rng.randrange(256) for _ in range(14))
    return data


def scenario(seed):
    rng = random.Random(seed)
    model = Model()
    ops = []  # (kind, a, b, c): 0 ram, 1 parameter, 2 switch, 3 address, 4 render
    ram_writes = []
    for base in range(0, 0x1000, 0x400):
        data = random_frames(rng, 64)
        model.ram[base:base + len(data)] = data
        ram_writes.append((base, bytes(data)))
    voices = [(c, n) for c in range(2) for n in rng.sample(range(24), 5)]
    expected = []
    for _ in range(400):
        kind = rng.random()
        core, n = rng.choice(voices)
        if kind < 0.35:
            reg = rng.randrange(5)
            if reg < 2:
                value = rng.randrange(0x8000)
            elif reg == 2:
                value = rng.choice([0, 4096, 0x3FFF, 0xFFFF, rng.randrange(0x5000)])
            else:
                value = rng.randrange(0x10000)
            entry = reg << 8 | n << 1 | core
            model.voices[core][n].regs[reg] = value
            ops.append((1, entry, value, 0))
        elif kind < 0.45:
            sw = rng.choice([24, 25, 26, 27])
            value = rng.randrange(1 << 24)
            model.masks[sw][core] = value
            ops.append((2, sw << 8 | core, value, 0))
        elif kind < 0.55:
            address = rng.randrange(0, 0x1000, 16)
            model.voices[core][n].start = address
            ops.append((3, 0x2040 + (n << 1) + core, address, 0))
        elif kind < 0.68:
            mask = 0
            for c2, n2 in voices:
                if c2 == core and rng.random() < 0.5:
                    mask |= 1 << n2
            for v in range(24):
                if mask & (1 << v):
                    model.key_on(model.voices[core][v])
            ops.append((2, 21 << 8 | core, mask, 0))
        elif kind < 0.74:
            mask = rng.randrange(1 << 24)
            for v in range(24):
                vv = model.voices[core][v]
                if mask & (1 << v) and vv.phase != 0:
                    vv.phase = 4
                    vv.wait = 0
            ops.append((2, 22 << 8 | core, mask, 0))
        else:
            frames = rng.randrange(1, 201)
            fill = rng.randrange(-32768, 32768)
            out = [fill] * (2 * frames)
            got = model.render(frames, out)
            ops.append((4, frames, fill & 0xFFFF, len(expected)))
            expected.extend(got)
    return ram_writes, ops, expected


def main():
    lines = [
        "// Generated by make_voice_cases.py: scenarios for the sound processor model",
        "// with the output a model of the voices written in Python gives.",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include \"voice_cases.h\"",
        "namespace tovik::test {",
    ]
    names = []
    for seed in (1, 2, 3):
        ram, ops, expected = scenario(seed)
        for i, (base, data) in enumerate(ram):
            lines.append(f"static const std::uint8_t kRam{seed}_{i}[] = {{" + ",".join(str(b) for b in data) + "};")
        lines.append(f"static const VoiceRamWrite kRam{seed}[] = {{" +
                     ",".join(f"{{{base}u, kRam{seed}_{i}, {len(data)}}}" for i, (base, data) in enumerate(ram)) + "};")
        lines.append(f"static const VoiceOp kOps{seed}[] = {{" +
                     ",".join(f"{{{k},{a}u,{b}u,{c}u}}" for k, a, b, c in ops) + "};")
        lines.append(f"static const std::int16_t kExpected{seed}[] = {{" + ",".join(str(v) for v in expected) + "};")
        names.append(seed)
    lines.append("const VoiceScenario kVoiceScenarios[] = {" + ",".join(
        f"{{{s}, kRam{s}, sizeof kRam{s} / sizeof kRam{s}[0], kOps{s}, sizeof kOps{s} / sizeof kOps{s}[0], "
        f"kExpected{s}, sizeof kExpected{s} / sizeof kExpected{s}[0]}}" for s in names) + "};")
    lines.append(f"const std::size_t kVoiceScenarioCount = {len(names)};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
