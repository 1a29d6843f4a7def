#!/usr/bin/env python3
"""Works out, with numpy float32, the 8 x 8 images the particle renderer must
draw for one sprite of each console sprite blend; writes them with the cases
as a C++ source (argument: its path).

Frame of every case: an opaque background quad (the scene, preview blend),
then one sprite over the left half (pixels 0..4 across, 0..8 down; screen
positions in 1/16 pixel) with a 1 x 1 texture and a vertex colour whose 0x80
is 1.0. The program's pixel is saturate(texel x colour), discarded where
texel alpha x 255 x colour alpha is below 2; the blends are the console's
equations with the frame's alpha kept.
"""
import sys

import numpy as np

f32 = np.float32
SIDE = 8

# name, ALPHA_1, texel (r, g, b, a bytes), colour (r, g, b, a bytes, 0x80 = 1),
# background (r, g, b)
CASES = [
    ("(Cs - Cd) x As + Cd", 0x8000000044, (226, 100, 219, 103), (0x30, 0x2F, 0x29, 0x48), (0.317647, 0.678431, 0.105882)),
    ("Cs x FIX + Cd", 0x8000000068, (163, 64, 200, 207), (0x7D, 0x80, 0x22, 0x69), (0.121569, 0.788235, 0.258824)),
    ("Cs x As + Cd", 0x8000000048, (68, 120, 249, 252), (0x78, 0x60, 0x94, 0x83), (0.498039, 0.223529, 0.133333)),
    ("(0 - Cd) x As + Cd", 0x8000000046, (193, 176, 184, 181), (0x9A, 0x66, 0x6A, 0x6C), (0.482353, 0.223529, 0.188235)),
    ("(0 - Cs) x As + Cd", 0x8000000042, (200, 188, 152, 116), (0x7B, 0x28, 0x6E, 0x5E), (0.639216, 0.784314, 0.74902)),
    ("discarded: alpha cover below 2", 0x8000000068, (255, 255, 255, 1), (0xFF, 0xFF, 0xFF, 0x01), (0.160784, 0.701961, 0.282353)),
]
# Heat-haze sprites (program 0x1cc8) over pixels 2..6 both ways of a uniform
# frame, after the ScreenFxBuf copy: name, texel alpha byte, colour (r, g, b, a
# bytes), background (r, g, b).
HAZE_CASES = [
    ("heat haze", 116, (0x68, 0x4A, 0x8D, 0x43), (0.423529, 0.631373, 0.752941)),
    ("heat haze with alpha 0", 116, (0x68, 0x4A, 0x8D, 0x00), (0.423529, 0.631373, 0.752941)),
]
HAZE_LOW, HAZE_HIGH = 2, 6
KIND = {0x8000000044: 0, 0x8000000068: 1, 0x8000000048: 2, 0x8000000046: 3, 0x8000000042: 4}

MARGIN = 0.1
near_ties = []


def to_byte(value):
    v = min(max(float(value), 0.0), 1.0)
    scaled = v * 255.0
    if abs(scaled - np.floor(scaled) - 0.5) < MARGIN:
        near_ties.append(scaled)
    return int(np.floor(scaled + 0.5))


def shade(texel, colour):
    """Program 4's pixel: None when discarded, else rgba in float32."""
    t = np.array([f32(v) / f32(255.0) for v in texel], dtype=f32)
    c = np.array([f32(v) / f32(128.0) for v in colour], dtype=f32)
    if t[3] * f32(255.0) * c[3] < f32(2.0):
        return None
    return np.clip(t * c, f32(0), f32(1))


def blend(kind, src, dst, quantize_source):
    if quantize_source:
        src = np.array([to_byte(v) for v in src], dtype=f32) / f32(255)
    rgb, a = src[:3], src[3]
    d = dst[:3]
    if kind == 0:
        out = rgb * a + d * (f32(1) - a)
    elif kind == 1:
        out = rgb + d
    elif kind == 2:
        out = rgb * a + d
    elif kind == 3:
        out = d * (f32(1) - a)
    else:
        out = d - rgb * a
    return np.append(np.clip(out, f32(0), f32(1)), dst[3])


def blend_bytes(kind, src, dst):
    """The same blend as a device that works in target bytes does it: each
    product rounded to a byte on its own, then added."""
    rgb = [to_byte(v) for v in src[:3]]
    a = to_byte(src[3])
    d = [to_byte(v) for v in dst[:3]]

    def mul(x, y):
        return int(np.floor(x * y / 255.0 + 0.5))

    out = []
    for s_c, d_c in zip(rgb, d):
        if kind == 0:
            v = mul(s_c, a) + mul(d_c, 255 - a)
        elif kind == 1:
            v = s_c + d_c
        elif kind == 2:
            v = mul(s_c, a) + d_c
        elif kind == 3:
            v = mul(d_c, 255 - a)
        else:
            v = d_c - mul(s_c, a)
        out.append(min(max(v, 0), 255) / 255.0)
    out.append(float(dst[3]))
    return np.array(out, dtype=f32)


def image(case, quantize_source=False, in_bytes=False):
    name, alpha_1, texel, colour, bg = case
    kind = KIND[alpha_1]
    pixels = np.zeros((SIDE, SIDE, 4), dtype=np.uint8)
    for y in range(SIDE):
        for x in range(SIDE):
            dst = np.array([to_byte(v) for v in (*bg, 1.0)], dtype=f32) / f32(255)
            src = shade(texel, colour)
            if x < SIDE // 2 and src is not None:
                out = blend_bytes(kind, src, dst) if in_bytes else \
                    blend(kind, src, dst, quantize_source)
                dst = np.array([to_byte(v) for v in out], dtype=f32) / f32(255)
            r, g, b, a = (to_byte(v) for v in dst)
            pixels[y, x] = (b, g, r, a)  # the back buffer's order
    return pixels


def floor_clear(value):
    """floor() of a value kept clear of whole numbers, so the device's
    rounding cannot change it."""
    if abs(float(value) - round(float(value))) < 0.01:
        sys.exit("heat-haze value %r is too close to a whole number" % float(value))
    return f32(np.floor(value))


def haze_images(case):
    """Program 6 over the copied frame: the colour image (B, G, R, A) and the
    frame-alpha image (one byte a pixel)."""
    name, texel_alpha, colour, bg = case
    cd = np.array([to_byte(v) for v in bg], dtype=f32)
    c = np.array([f32(v) / f32(128.0) for v in colour], dtype=f32)
    ta = f32(texel_alpha) / f32(255.0)
    ad = min(floor_clear(ta * f32(255.0) / f32(2.0) * c[3]) if c[3] > 0 else f32(0), f32(255))
    fx = cd / f32(255.0)  # a uniform frame downsamples to itself
    if fx.size and f32(1.0) * f32(128.0) * c[3] < f32(1.0):
        out = cd
    else:
        cs = np.array([min(floor_clear(fx[i] * f32(255.0) * c[i] + f32(1.0 / 512.0)), f32(255))
                       for i in range(3)], dtype=f32)
        out = np.array([min(max(floor_clear((cs[i] - cd[i]) * ad / f32(128.0)) + cd[i]
                                if ad > 0 else cd[i], f32(0)), f32(255)) for i in range(3)],
                       dtype=f32)
    colour_image = np.zeros((SIDE, SIDE, 4), dtype=np.uint8)
    alpha_image = np.zeros((SIDE, SIDE), dtype=np.uint8)
    for y in range(SIDE):
        for x in range(SIDE):
            inside = HAZE_LOW <= x < HAZE_HIGH and HAZE_LOW <= y < HAZE_HIGH
            r, g, b = (int(v) for v in (out if inside else cd))
            colour_image[y, x] = (b, g, r, 255)
            alpha_image[y, x] = int(ad) if inside else 0
    return colour_image, alpha_image


def main():
    # A device may round the program's output to the target's bytes before it
    # blends, or blend in bytes: the cases keep clear of values where that
    # changes a byte, so the model holds for each.
    for case in CASES:
        near_ties.clear()
        if not np.array_equal(image(case), image(case, True)) or \
                not np.array_equal(image(case), image(case, True, True)):
            sys.exit("case %r rounds differently when the source is rounded first" % case[0])
        if near_ties:
            sys.exit("case %r has values near a rounding tie: %r" % (case[0], near_ties[:4]))
    out = [
        "// Generated by make_particle_image_model.py: one sprite of each console",
        "// sprite blend and the 8 x 8 B, G, R, A images a numpy model gives.",
        '#include "particle_image_model.h"',
        "",
        "namespace particle_image_model {",
        "",
        "const std::vector<ParticleImageCase>& particle_image_cases() {",
        "    static const std::vector<ParticleImageCase> cases = {",
    ]
    for case in CASES:
        name, alpha_1, texel, colour, bg = case
        bytes_ = ", ".join(str(int(v)) for v in image(case).reshape(-1))
        out.append(
            "        {\"%s\", 0x%xull, {%d, %d, %d, %d}, {%d, %d, %d, %d}, {%rf, %rf, %rf},\n"
            "         {%s}},"
            % (name, alpha_1, *texel, *colour, *bg, bytes_))
    out += ["    };", "    return cases;", "}", "",
            "const std::vector<HazeImageCase>& haze_image_cases() {",
            "    static const std::vector<HazeImageCase> cases = {"]
    for case in HAZE_CASES:
        name, texel_alpha, colour, bg = case
        colour_image, alpha_image = haze_images(case)
        out.append(
            "        {\"%s\", %d, {%d, %d, %d, %d}, {%rf, %rf, %rf},\n         {%s},\n         {%s}},"
            % (name, texel_alpha, *colour, *bg,
               ", ".join(str(int(v)) for v in colour_image.reshape(-1)),
               ", ".join(str(int(v)) for v in alpha_image.reshape(-1))))
    out += ["    };", "    return cases;", "}", "", "}  // namespace particle_image_model", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
