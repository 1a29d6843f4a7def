#!/usr/bin/env python3
"""Works out, with numpy float32, the 8 x 8 images the scene renderer must draw
for each console blend case, from the console rasterizer's blend table and
alpha test; writes them with the cases as a C++ source (argument: its path).

Scene of every case, drawn in this order with depth test less-or-equal:
  background quad (z = -3, whole screen, opaque, preview blend);
  left and right halves of the foreground (z = -1) with the case's material:
  vertex colour x texel, the case's ALPHA_1 blend, the alpha test;
  a late quad (z = -2, whole screen, opaque) that shows wherever the
  foreground wrote no depth.
"""
import sys

import numpy as np

f32 = np.float32
SIDE = 8

# name, ALPHA_1, raw-alpha texture, fg colour left (r, g, b, a), fg alpha right,
# texel (r, g, b, a bytes), raw alpha byte, background (r, g, b), alpha test
CASES = [
    ("selection 0 preview", 0x44, False, (0.894118, 0.203922, 0.619608, 0.717647), 0.282353, (255, 255, 255, 255), 0, (0.117647, 0.486275, 0.8), False),
    ("selection 1 alpha add", 0x48, False, (0.486275, 0.286275, 0.207843, 0.615686), 0.180392, (197, 255, 101, 255), 0, (0.301961, 0.392157, 0.101961), False),
    ("selection 1 premultiplied add", 0x48, True, (0.545098, 0.305882, 0.207843, 1.0), 1.0, (201, 255, 103, 255), 77, (0.337255, 0.396078, 0.086275), False),
    ("selection 2 alpha subtract", 0x42, False, (0.392157, 0.180392, 0.729412, 0.568627), 0.898039, (255, 255, 255, 255), 0, (0.796078, 0.619608, 0.882353), False),
    ("selection 2 premultiplied subtract", 0x42, True, (0.427451, 0.2, 0.686275, 1.0), 1.0, (255, 255, 255, 255), 46, (0.819608, 0.611765, 0.898039), False),
    ("selection 3 constant FIX 0x20", 0x64 | (0x20 << 32), False, (0.909804, 0.133333, 0.498039, 0.4), 0.403922, (255, 255, 255, 255), 0, (0.160784, 0.701961, 0.282353), False),
    ("selection 4 additive FIX 0x40", 0x68 | (0x40 << 32), False, (0.603922, 0.188235, 0.329412, 0.505882), 0.505882, (255, 255, 255, 255), 0, (0.301961, 0.254902, 0.494118), False),
    ("selection 5 subtractive FIX 0x60", 0x62 | (0x60 << 32), False, (0.443137, 0.168627, 0.611765, 0.466667), 0.513725, (255, 255, 255, 255), 0, (0.901961, 0.478431, 0.670588), False),
    ("alpha test reference 64", 0x44, False, (0.882353, 0.184314, 0.580392, 0.701961), 0.309804, (255, 255, 255, 255), 0, (0.094118, 0.501961, 0.831373), True),
]
LATE = (f32(0.25098), f32(0.74902), f32(0.509804))


def unorm(value):
    return f32(value) / f32(255.0)


MARGIN = 0.1
near_ties = []


def to_byte(value):
    v = min(max(float(value), 0.0), 1.0)
    scaled = v * 255.0
    if abs(scaled - np.floor(scaled) - 0.5) < MARGIN:
        near_ties.append(scaled)
    return int(np.floor(scaled + 0.5))


def shade(colour, texel, raw, reference, keep_failing):
    """Program 0's pixel: None when discarded, else (rgb, a) in float32."""
    c = np.array(colour, dtype=f32) * np.array([unorm(t) for t in texel], dtype=f32)
    level = np.round(c[3] * (f32(255.0) if raw else f32(127.5)))
    passed = level > reference
    if passed == keep_failing:
        return None
    rgb = np.clip(c[:3], f32(0), f32(1))
    a = c[3]
    if raw:
        s = f32(a * f32(255.0) / f32(128.0))
        return np.clip(rgb * s, f32(0), f32(1)), min(max(s, f32(0)), f32(1))
    return rgb, min(max(a, f32(0)), f32(1))


def blend(kind, factor, raw, src, dst):
    rgb, a = src
    d_rgb, d_a = dst[:3], dst[3]
    f = f32(factor)
    if kind == 0:
        out = rgb * a + d_rgb * (f32(1) - a)
    elif kind == 1:
        out = rgb + d_rgb if raw else rgb * a + d_rgb
    elif kind == 2:
        out = d_rgb - rgb if raw else d_rgb - rgb * a
    elif kind == 3:
        out = rgb * f + d_rgb * (f32(1) - f)
    elif kind == 4:
        out = rgb * f + d_rgb
    else:
        out = d_rgb - rgb * f
    out_a = d_a if kind in (4, 5) else a
    return np.append(np.clip(out, f32(0), f32(1)), f32(min(max(out_a, f32(0)), f32(1))))


def blend_bytes(kind, factor, raw, src, dst):
    """The same blend as a device that works in target bytes does it: each
    product rounded to a byte on its own, then added."""
    rgb = [to_byte(v) for v in src[0]]
    a = to_byte(src[1])
    d = [to_byte(v) for v in dst[:3]]
    d_a = to_byte(dst[3])
    f = factor * 255.0  # the constant stays a float

    def mul(x, y):
        return int(np.floor(x * y / 255.0 + 0.5))

    out = []
    for s_c, d_c in zip(rgb, d):
        if kind == 0:
            v = mul(s_c, a) + mul(d_c, 255 - a)
        elif kind == 1:
            v = s_c + d_c if raw else mul(s_c, a) + d_c
        elif kind == 2:
            v = d_c - s_c if raw else d_c - mul(s_c, a)
        elif kind == 3:
            v = mul(s_c, f) + mul(d_c, 255 - f)
        elif kind == 4:
            v = mul(s_c, f) + d_c
        else:
            v = d_c - mul(s_c, f)
        out.append(min(max(v, 0), 255) / 255.0)
    out.append((d_a if kind in (4, 5) else a) / 255.0)
    return np.array(out, dtype=f32)


def decode(alpha_1):
    a, b, c = alpha_1 & 3, (alpha_1 >> 2) & 3, (alpha_1 >> 4) & 3
    fix = (alpha_1 >> 32) & 0xFF
    factor = fix / 128.0 if c == 2 else 1.0
    base = 3 if c == 2 else 0
    kind = {(0, 1): 0, (0, 2): 1, (2, 0): 2}[(a, b)] + base
    return kind, factor


def quantized(src):
    rgb, a = src
    return (np.array([to_byte(v) for v in rgb], dtype=f32) / f32(255), f32(to_byte(a)) / f32(255))


def image(case, quantize_source=False, in_bytes=False):
    name, alpha_1, raw_tex, fg, fg_right_a, texel, raw_byte, bg, alpha_test = case
    kind, factor = decode(alpha_1)
    raw = raw_tex and kind in (1, 2)
    tex = (texel[0], texel[1], texel[2], raw_byte) if raw else texel
    reference = 64 if alpha_test else 0
    pixels = np.zeros((SIDE, SIDE, 4), dtype=np.uint8)
    for y in range(SIDE):
        for x in range(SIDE):
            # The frame: cleared, then the opaque background at depth z = -3.
            dst = np.array([bg[0], bg[1], bg[2], 1.0], dtype=f32)
            dst = np.array([to_byte(v) for v in dst], dtype=f32) / f32(255)
            colour = fg if x < SIDE // 2 else (fg[0], fg[1], fg[2], fg_right_a)
            depth_written = False
            for keep_failing in ([False, True] if alpha_test else [False]):
                src = shade(colour, tex, raw, reference, keep_failing)
                if src is None:
                    continue
                if quantize_source:
                    src = quantized(src)
                if in_bytes:
                    out = blend_bytes(kind, factor, raw, src, dst)
                else:
                    out = blend(kind, factor, raw, src, dst)
                dst = np.array([to_byte(v) for v in out], dtype=f32) / f32(255)
                depth_written = depth_written or not keep_failing
            if not depth_written:
                dst = np.array([LATE[0], LATE[1], LATE[2], 1.0], dtype=f32)
                dst = np.array([to_byte(v) for v in dst], dtype=f32) / f32(255)
            r, g, b, a = (to_byte(v) for v in dst)
            pixels[y, x] = (b, g, r, a)  # the back buffer's order
    return pixels


def main():
    # A device may round the program's output to the target's bytes before it
    # blends, or blend first, or blend in bytes: the cases keep clear of the
    # values where these give different bytes, so the model holds for each.
    for case in CASES:
        near_ties.clear()
        if not np.array_equal(image(case), image(case, True)) or \
                not np.array_equal(image(case), image(case, True, True)):
            sys.exit("case %r rounds differently when the source is rounded first" % case[0])
        if near_ties:
            sys.exit("case %r has values near a rounding tie: %r" % (case[0], near_ties[:4]))
    out = [
        "// Generated by make_blend_image_model.py: the console blend cases and",
        "// the 8 x 8 B, G, R, A images a numpy model of them gives.",
        '#include "blend_image_model.h"',
        "",
        "namespace blend_image_model {",
        "",
        "const std::vector<BlendImageCase>& blend_image_cases() {",
        "    static const std::vector<BlendImageCase> cases = {",
    ]
    for case in CASES:
        name, alpha_1, raw_tex, fg, fg_right_a, texel, raw_byte, bg, alpha_test = case
        bytes_ = ", ".join(str(int(v)) for v in image(case).reshape(-1))
        out.append(
            "        {\"%s\", 0x%xull, %s, {%rf, %rf, %rf, %rf}, %rf, {%d, %d, %d, %d}, %d, "
            "{%rf, %rf, %rf}, %s, {%rf, %rf, %rf},\n         {%s}},"
            % (name, alpha_1, "true" if raw_tex else "false", *fg, fg_right_a, *texel, raw_byte,
               *bg, "true" if alpha_test else "false", *[float(v) for v in LATE], bytes_))
    out += ["    };", "    return cases;", "}", "", "}  // namespace blend_image_model", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
