#!/usr/bin/env python3
"""A numpy float32 model of how the GUI renderer draws figure batches: each
vertex goes through the batch's matrix and its camera clip matrix (row
vectors, float32), lands at (x / w * 320, y / w * 224) GUI units on the
640 x 448 target with depth ((z + w) / 2) / w; a pixel centre inside a
triangle is covered where its depth is less than what the pixel holds
(cleared to 1); the colour is the untextured texel (128/255 grey) times the
vertex colour interpolated perspective-correctly (console colour / 128), blended over the
target by the interpolated alpha (console alpha / 128, clamped),
clamped, 8 bits a channel over a target cleared to opaque black. Pixels
within one pixel of an edge, or where two triangles lie within 1e-3 in
depth, are marked as not compared.

    python3 figure_raster_model.py INPUT OUTPUT

INPUT: width, height, draw count (u32 each), then per draw: the batch
matrix and the clip matrix (16 float32 each, row by row), the texel (r, g,
b as float32 from 0 to 1), the vertex count
(u32) and the vertices (eight float32: x, y, z, w, r, g, b, a). OUTPUT: the
expected target as BGRA bytes, then one byte per pixel, 1 where compared.
"""

import os
import struct
import sys

import numpy as np

# The GUI raster model's edge rule: the same pixels are left uncompared.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "gfx", "gui"))
from gui_raster_model import near_edges  # noqa: E402


def main():
    data = open(sys.argv[1], "rb").read()
    at = 0

    def u32():
        nonlocal at
        (v,) = struct.unpack_from("<I", data, at)
        at += 4
        return v

    def floats(count):
        nonlocal at
        out = np.frombuffer(data, np.float32, count, at).copy()
        at += 4 * count
        return out

    width, height = u32(), u32()
    colour = np.zeros((height, width, 3), np.float64)
    depth = np.ones((height, width), np.float64)
    second = np.ones((height, width), np.float64)  # the next nearest depth seen
    compared = np.ones((height, width), bool)
    covered = np.zeros((height, width), bool)
    px, py = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    gx = px - width / 2.0
    gy = height / 2.0 - py

    for _ in range(u32()):
        matrix = floats(16).reshape(4, 4)
        clip_matrix = floats(16).reshape(4, 4)
        texel = floats(3).astype(np.float64)
        count = u32()
        vertices = floats(count * 8).reshape(count, 8)
        placed = (vertices[:, 0:4] @ matrix).astype(np.float32)
        clip = (placed @ clip_matrix).astype(np.float32).astype(np.float64)
        w = clip[:, 3]
        sx = clip[:, 0] / w * 320.0
        sy = clip[:, 1] / w * 224.0
        sz = (clip[:, 2] + w) * 0.5 / w
        rgba = vertices[:, 4:8].astype(np.float64) / 128.0
        for t in range(count // 3):
            i = slice(3 * t, 3 * t + 3)
            (x0, x1, x2), (y0, y1, y2) = sx[i], sy[i]
            area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
            if area == 0:
                continue
            b0 = ((x1 - gx) * (y2 - gy) - (x2 - gx) * (y1 - gy)) / area
            b1 = ((x2 - gx) * (y0 - gy) - (x0 - gx) * (y2 - gy)) / area
            b2 = 1.0 - b0 - b1
            inside = (b0 >= 0) & (b1 >= 0) & (b2 >= 0)
            compared &= ~near_edges(gx, gy, ((x0, y0), (x1, y1), (x2, y2)))
            if not inside.any():
                continue
            z = b0 * sz[i][0] + b1 * sz[i][1] + b2 * sz[i][2]
            q = np.stack([b0 / w[i][0], b1 / w[i][1], b2 / w[i][2]], axis=-1)
            q /= q.sum(axis=-1, keepdims=True)
            shade = q @ rgba[i]
            nearer = inside & (z < depth)
            behind = inside & ~nearer
            second = np.where(nearer, depth, np.where(behind, np.minimum(second, z), second))
            depth = np.where(nearer, z, depth)
            alpha = np.clip(shade[nearer][:, 3:4], 0.0, 1.0)
            lit = np.clip(texel * shade[nearer][:, 0:3], 0.0, 1.0)
            colour[nearer] = lit * alpha + colour[nearer] * (1.0 - alpha)
            covered |= inside

    compared &= ~covered | ((second - depth) >= 1e-3)
    target = np.zeros((height, width, 4), np.uint8)
    target[..., 0:3] = np.round(colour * 255).astype(np.uint8)[..., [2, 1, 0]]
    target[..., 3] = 255
    with open(sys.argv[2], "wb") as handle:
        handle.write(target.tobytes())
        handle.write(compared.astype(np.uint8).tobytes())


if __name__ == "__main__":
    main()
