#!/usr/bin/env python3
"""A numpy model of what the GUI program and the device write for a list of
GUI triangles: pixel centres inside a triangle are covered; the colour is the
texel (point sampled, clamped addressing; the untextured texel is
128/255 grey, opaque) times the vertex colour interpolated over the triangle
(console colour / 128), clamped to 0..1; an opaque draw writes it, any other
blends it over the target by its alpha (alpha: src + dst x (1 - src)); the
target keeps 8 bits per channel. Pixels within one pixel of an edge of any
drawn triangle are marked as not compared.

    python3 gui_raster_model.py INPUT OUTPUT

INPUT: width, height, texture width, texture height (u32 each), the texture
as RGBA bytes, the draw count, then per draw: textured, opaque, vertex count
(u32 each) and the vertices (ten float32: x, y in GUI units, u, v, r, g, b,
a, depth, w). OUTPUT: the expected target as BGRA bytes, then one byte per
pixel, 1 where the pixel is compared.
"""

import struct
import sys

import numpy as np


def near_edges(gx, gy, corners):
    """The pixel centres (gx, gy) within one pixel of an edge of the triangle."""
    (x0, y0), (x1, y1), (x2, y2) = corners
    near = np.zeros(np.shape(gx), bool)
    for (ax, ay), (bx, by) in (((x0, y0), (x1, y1)), ((x1, y1), (x2, y2)), ((x2, y2), (x0, y0))):
        length = np.hypot(bx - ax, by - ay)
        if length == 0:
            continue
        d = np.abs((bx - ax) * (ay - gy) - (ax - gx) * (by - ay)) / length
        along = ((gx - ax) * (bx - ax) + (gy - ay) * (by - ay)) / (length * length)
        near |= (d < 1.0) & (along > -1.0 / length) & (along < 1.0 + 1.0 / length)
    return near


def main():
    data = open(sys.argv[1], "rb").read()
    at = 0

    def u32():
        nonlocal at
        (v,) = struct.unpack_from("<I", data, at)
        at += 4
        return v

    width, height, tw, th = u32(), u32(), u32(), u32()
    texture = np.frombuffer(data, np.uint8, tw * th * 4, at).reshape(th, tw, 4).astype(np.float64) / 255
    at += tw * th * 4
    untextured = np.array([128, 128, 128, 255], np.float64) / 255

    target = np.zeros((height, width, 4), np.float64)
    target[..., 3] = 1.0  # cleared to opaque black
    compared = np.ones((height, width), bool)
    px, py = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    gx = px - width / 2.0  # GUI units: one pixel each on the 640 x 448 target
    gy = height / 2.0 - py

    for _ in range(u32()):
        textured, opaque, count = u32(), u32(), u32()
        vertices = np.frombuffer(data, np.float32, count * 10, at).reshape(count, 10).astype(np.float64)
        at += count * 40
        for t in range(count // 3):
            v = vertices[3 * t: 3 * t + 3]
            (x0, y0), (x1, y1), (x2, y2) = v[:, 0:2]
            area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
            if area == 0:
                continue
            w0 = ((x1 - gx) * (y2 - gy) - (x2 - gx) * (y1 - gy)) / area
            w1 = ((x2 - gx) * (y0 - gy) - (x0 - gx) * (y2 - gy)) / area
            w2 = 1.0 - w0 - w1
            inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
            compared &= ~near_edges(gx, gy, ((x0, y0), (x1, y1), (x2, y2)))
            if not inside.any():
                continue
            weights = np.stack([w0[inside], w1[inside], w2[inside]], axis=1)
            attributes = weights @ v[:, 2:8]  # u, v, r, g, b, a
            if textured:
                tx = np.clip(np.floor(attributes[:, 0] * tw), 0, tw - 1).astype(int)
                ty = np.clip(np.floor(attributes[:, 1] * th), 0, th - 1).astype(int)
                texel = texture[ty, tx]
            else:
                texel = np.broadcast_to(untextured, (attributes.shape[0], 4))
            src = np.clip(texel * attributes[:, 2:6], 0.0, 1.0)
            dst = target[inside]
            if opaque:
                out = src
            else:
                a = src[:, 3:4]
                out = np.empty_like(dst)
                out[:, 0:3] = src[:, 0:3] * a + dst[:, 0:3] * (1 - a)
                out[:, 3] = src[:, 3] + dst[:, 3] * (1 - src[:, 3])
            target[inside] = np.round(np.clip(out, 0, 1) * 255) / 255

    bgra = np.round(target * 255).astype(np.uint8)[..., [2, 1, 0, 3]]
    with open(sys.argv[2], "wb") as handle:
        handle.write(bgra.tobytes())
        handle.write(compared.astype(np.uint8).tobytes())


if __name__ == "__main__":
    main()
