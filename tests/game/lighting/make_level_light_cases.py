#!/usr/bin/env python3
"""Writes PNT, DIR and ENV light sections packed with `struct`, the light
records a build of them must give, and the near distance, fog values and
frame mode of every frame of two seconds of environment switching, from a
numpy float32 model of the light set's arithmetic."""

import random
import struct
import sys

import numpy as np

F = np.float32
GROUP = 2
NO_LINK = 0xFFFFFFFF
DT = F(1.0) / F(30.0)
FRAMES = 60
# (frame, environment selected before that frame's step)
SELECTIONS = [(0, 1), (12, 0), (40, 1)]


def pnt_records(rng):
    out = []
    for i in range(6):
        linked = i in (1, 4)
        out.append(dict(group=GROUP, number=10 + i,
                        link=(GROUP, 30 + i) if linked else (NO_LINK, NO_LINK),
                        position=[rng.uniform(-50, 50) for _ in range(3)],
                        colour=[rng.uniform(0, 1) for _ in range(3)],
                        start=rng.uniform(0, 5), range=rng.uniform(5, 30),
                        direction=[rng.uniform(-1, 1) for _ in range(3)],
                        outer=rng.uniform(20, 90), inner=rng.uniform(5, 20),
                        has_value=i % 2, flag_a=i % 3 == 0, flag_b=i % 2 == 1,
                        value=rng.uniform(0, 3)))
    return out


def dir_records(rng):
    return [dict(group=GROUP, number=20 + k, direction=[rng.uniform(-1, 1) for _ in range(3)],
                 colour=[rng.uniform(0, 1) for _ in range(3)], has_value=1, value=F(k + 0.5))
            for k in range(5)]


def env_records(rng):
    refs = [[20, 10, NO_LINK, 99], [21, 11, 12, 0x10000]]
    out = []
    for n in range(2):
        out.append(dict(group=GROUP, number=n, fog=[rng.uniform(0, 1) for _ in range(3)],
                        fog_start=rng.uniform(0, 0.5), fog_end=rng.uniform(0.5, 1) if n == 0 else -0.25,
                        near=rng.uniform(10, 40), far=rng.uniform(100, 400),
                        ambient=[rng.uniform(0, 0.4) for _ in range(3)], refs=refs[n],
                        fog_mode=n, env_value=rng.uniform(0, 2) if n == 0 else -1.0))
    return out


def pack_pnt(r):
    return struct.pack("<4I4x3f3f2f3f2f3Bxf", r["group"], r["number"], *r["link"], *r["position"],
                       *r["colour"], r["start"], r["range"], *r["direction"], r["outer"], r["inner"],
                       r["has_value"], r["flag_a"], r["flag_b"], r["value"])


def pack_dir(r):
    return struct.pack("<2I4x3f3fB3xf", r["group"], r["number"], *r["direction"], *r["colour"],
                       r["has_value"], r["value"])


def pack_env(r):
    return struct.pack("<2I3f2f2f3f4IB3xf4x", r["group"], r["number"], *r["fog"], r["fog_start"],
                       r["fog_end"], r["near"], r["far"], *r["ambient"], *r["refs"], r["fog_mode"],
                       r["env_value"])


def inverse_intensity(c):
    x, y, z = (F(v) for v in c)
    s = F(z * z) + F(F(y * y) + F(x * x))
    return F(3.4028235e38) if s == 0 else F(F(1.0) / s)


def half_cone_cosine(angle):
    a = F(F(F(angle) * F(0.5)) * F(0.017453292))
    return F(np.cos(np.float64(a)))


class Model:
    """The environment part of the light set: current index and transition."""

    def __init__(self, envs):
        self.envs = envs
        self.current = 0
        self.blending = False
        self.elapsed = self.duration = self.t = F(0)
        self.frm = self.to = None

    @staticmethod
    def side(e):
        return (F(e["near"]), F(e["fog_start"]), F(e["fog_end"]))

    def select(self, n):
        if n == self.current:
            return
        duration = F(self.t * F(1.0)) if self.blending else F(1.0)
        self.elapsed, self.duration, self.t = F(0), duration, F(0)
        self.frm, self.to = self.side(self.envs[self.current]), self.side(self.envs[n])
        self.blending = True
        self.current = n

    def advance(self, dt):
        if not self.blending:
            return
        self.elapsed = F(self.elapsed + dt)
        if self.elapsed < self.duration:
            self.t = F(self.elapsed / self.duration)
        else:
            self.elapsed, self.duration, self.t, self.blending = F(0), F(0), F(1), False

    def blend(self, i):
        a, b = self.frm[i], self.to[i]
        return F(F(F(b - a) * self.t) + a)

    def values(self):
        e = self.envs[self.current]
        if self.blending:
            near, start, end = self.blend(0), self.blend(1), self.blend(2)
        else:
            near, start, end = self.side(e)
        mode = 0x75 if end <= 0 else (0x175 if e["fog_mode"] else 0xF5)
        return [start, end, near, F(e["far"])], near, mode


def bits(v):
    return f"0x{int(np.array(v, dtype=np.float32).view(np.uint32)):08X}u"


def byte_array(name, data):
    body = ", ".join(f"0x{b:02X}" for b in data)
    return [f"const std::uint8_t {name}[] = {{{body}}};", f"const std::size_t {name}Size = {len(data)};"]


def main():
    rng = random.Random(155)
    pnts, dirs, envs = pnt_records(rng), dir_records(rng), env_records(rng)
    # Round every float through float32 as struct does.
    pnt_bytes = b"".join(pack_pnt(r) for r in pnts)
    dir_bytes = b"".join(pack_dir(r) for r in dirs)
    env_bytes = b"".join(pack_env(r) for r in envs)
    pnts = [dict(zip(r.keys(), r.values())) for r in pnts]
    f32 = lambda v: F(struct.unpack("<f", struct.pack("<f", v))[0])
    for r in envs:
        for k in ("fog_start", "fog_end", "near", "far"):
            r[k] = f32(r[k])

    lines = ["// Generated by make_level_light_cases.py: light sections and what the",
             "// light set built from them must hold, by a numpy float32 model.",
             "#include \"level_light_cases.h\"", "namespace tovik::test {"]
    lines += byte_array("kLightCasePnt", pnt_bytes)
    lines += byte_array("kLightCaseDir", dir_bytes)
    lines += byte_array("kLightCaseEnv", env_bytes)
    lines.append("const LightCaseSpot kLightCaseSpots[] = {")
    for r in pnts:
        flags = (0x08 if r["flag_a"] else 0) | (0x10 if r["flag_b"] else 0)
        value = f32(r["value"]) if r["has_value"] else F(0)
        lines.append(f"    {{0x{(r['group'] << 16) | r['number']:08X}u, {flags}, "
                     f"{{{', '.join(bits(f32(c)) for c in r['colour'])}}}, "
                     f"{bits(inverse_intensity([f32(c) for c in r['colour']]))}, "
                     f"{bits(half_cone_cosine(f32(r['outer'])))}, {bits(half_cone_cosine(f32(r['inner'])))}, "
                     f"{bits(value)}, {'true' if r['link'][0] != NO_LINK else 'false'}}},")
    lines.append("};")
    lines.append(f"const std::size_t kLightCaseSpotCount = {len(pnts)};")
    lines.append("const LightCaseDirectional kLightCaseDirectionals[] = {")
    for r in dirs:
        lines.append(f"    {{0x{(r['group'] << 16) | r['number']:08X}u, "
                     f"{bits(inverse_intensity([f32(c) for c in r['colour']]))}, {bits(f32(r['value']))}}},")
    lines.append("};")
    lines.append(f"const std::size_t kLightCaseDirectionalCount = {len(dirs)};")
    ambient = [f32(c) for c in envs[0]["ambient"]]
    lines.append(f"const std::uint32_t kLightCaseAmbientInverse = {bits(inverse_intensity(ambient))};")

    model = Model(envs)
    selections = dict(SELECTIONS)
    lines.append("const LightCaseFrame kLightCaseFrames[] = {")
    for frame in range(FRAMES):
        select = selections.get(frame, -1)
        if select >= 0:
            model.select(select)
        model.advance(DT)
        fog, near, mode = model.values()
        lines.append(f"    {{{select}, {{{', '.join(bits(v) for v in fog)}}}, {bits(near)}, 0x{mode:X}u}},")
    lines.append("};")
    lines.append(f"const std::size_t kLightCaseFrameCount = {FRAMES};")
    lines.append(f"const std::uint32_t kLightCaseStep = {bits(DT)};")
    lines.append("}  // namespace tovik::test")
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
