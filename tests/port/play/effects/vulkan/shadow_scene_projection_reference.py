#!/usr/bin/env python3
"""Checks a lavapipe frame of a floor under characters' shadows against a
numpy projection: the floor point under each pixel corner and each caster's
outline are carried through every light slot's clip matrix and texture
mapping into that slot's shadow texture. The receiver pass draws a slot on
a floor triangle only when all three of its corners lie inside the slot's
clip volume (depth included). A pixel whose four corners all fall inside
some slot's projected outline of its own caster, on triangles that slot
draws, must be darkened; a pixel whose corners fall inside none must keep
the floor's colour. Pixels on an outline's edge are left to the renderer's
filter, and a corner on a triangle edge counts both ways.

The file holds the frame's side, the floor's height, colour and grid, the slots
(caster, clip, texture scale, texture offset), the casters' quads and the
read-back pixels (see the test)."""

import sys

import numpy as np

F = np.float32


def project(points, clip, scale, offset):
    """Row points (n, 4) through the clip matrix, then to texture space."""
    p = points.astype(np.float64) @ clip.astype(np.float64).reshape(4, 4)
    w = p[:, 3]
    u = p[:, 0] / w * scale[0] + offset[0]
    v = p[:, 1] / w * scale[1] + offset[1]
    return np.stack([u, v], axis=1), w


def inside_convex(points, polygon):
    """Whether each point lies inside the convex polygon (either winding)."""
    signs = []
    for k in range(len(polygon)):
        a, b = polygon[k], polygon[(k + 1) % len(polygon)]
        signs.append((b[0] - a[0]) * (points[:, 1] - a[1]) - (b[1] - a[1]) * (points[:, 0] - a[0]))
    s = np.stack(signs, axis=1)
    return np.all(s > 0, axis=1) | np.all(s < 0, axis=1)


def in_volume(points, clip):
    p = points.astype(np.float64) @ clip.astype(np.float64).reshape(4, 4)
    w = p[:, 3]
    return (w > 0) & np.all(np.abs(p[:, 0:3]) <= w[:, None], axis=1)


def floor_triangles(grid, d, z):
    """The floor grid's triangles (two a cell, as the test lays them out)."""
    cell = 2 * d / grid
    tris = []
    for j in range(grid):
        for i in range(grid):
            x0, x1, y0, y1 = -d + i * cell, -d + (i + 1) * cell, -d + j * cell, -d + (j + 1) * cell
            v = [(x0, y0), (x1, y0), (x0, y1), (x1, y1)]
            tris.append((v[0], v[1], v[2]))
            tris.append((v[2], v[1], v[3]))
    t = np.array(tris, dtype=np.float64)
    corners = np.concatenate([t, np.full(t.shape[:2] + (1,), z), np.ones(t.shape[:2] + (1,))], axis=2)
    return t, corners


def containing(points, tris, eps=1e-9):
    """For each point, a (n, triangles) mask of the triangles holding it,
    edges included."""
    a, b, c = tris[:, 0], tris[:, 1], tris[:, 2]
    px, py = points[:, 0:1], points[:, 1:2]

    def side(p, q):
        return (q[:, 0] - p[:, 0]) * (py - p[:, 1]) - (q[:, 1] - p[:, 1]) * (px - p[:, 0])
    s1, s2, s3 = side(a, b), side(b, c), side(c, a)
    return ((s1 >= -eps) & (s2 >= -eps) & (s3 >= -eps)) | ((s1 <= eps) & (s2 <= eps) & (s3 <= eps))


def main():
    w = np.fromfile(sys.argv[1], dtype=np.uint32)
    f = w.view(F)
    side = int(w[0])
    floor_z = f[1]
    colour = w[2:5].astype(int)
    grid = int(w[5])
    count = int(w[6])
    at = 7
    slots = []
    for _ in range(count):
        slots.append((int(w[at]), f[at + 1:at + 17], f[at + 17:at + 21], f[at + 21:at + 25]))
        at += 25
    casters = []
    for _ in range(int(w[at])):
        casters.append(f[at + 1:at + 6])
        at += 5
    at += 1
    pixels = w[at:at + side * side]
    if pixels.size != side * side:
        print("reference: the frame file is cut short")
        return 1
    rgb = np.stack([(pixels >> 16) & 0xFF, (pixels >> 8) & 0xFF, pixels & 0xFF], axis=1).astype(int)

    # Pixel corners on the floor: the camera at the origin looks down -z
    # with a 90-degree square view, so the floor spans |x|, |y| <= -floor_z.
    d = -float(floor_z)
    steps = np.arange(side + 1, dtype=np.float64)
    xs = d * (steps / side * 2 - 1)
    ys = d * (1 - steps / side * 2)
    cx, cy = np.meshgrid(xs, ys)
    corners = np.stack([cx.ravel(), cy.ravel(), np.full(cx.size, float(floor_z)), np.ones(cx.size)], axis=1)
    tris, tri_corners = floor_triangles(grid, d, float(floor_z))
    holds = containing(corners, tris)
    strict = np.zeros(cx.size, dtype=bool)
    loose = np.zeros(cx.size, dtype=bool)
    for caster, clip, scale, offset in slots:
        x0, x1, y0, y1, z = casters[caster]
        outline = np.array([[x0, y0, z, 1], [x1, y0, z, 1], [x1, y1, z, 1], [x0, y1, z, 1]])
        poly, pw = project(outline, clip, scale, offset)
        if np.any(pw <= 0):
            print("reference: a caster lies behind its slot's projector")
            return 1
        t, tw = project(corners, clip, scale, offset)
        drawn = in_volume(tri_corners.reshape(-1, 4), clip).reshape(-1, 3).all(axis=1)
        under = (tw > 0) & inside_convex(t, poly)
        strict |= under & np.all(~holds | drawn[None, :], axis=1)
        loose |= under & np.any(holds & drawn[None, :], axis=1)

    def pixel_sum(mask):
        m = mask.reshape(side + 1, side + 1).astype(int)
        return (m[:-1, :-1] + m[:-1, 1:] + m[1:, :-1] + m[1:, 1:]).ravel()
    inside = np.nonzero(pixel_sum(strict) == 4)[0]
    outside = np.nonzero(pixel_sum(loose) == 0)[0]

    problems = []
    for k in inside:
        if np.any(rgb[k] >= colour - 60):
            problems.append("pixel %d, %d in the shadow is %s" % (k % side, k // side, rgb[k].tolist()))
    for k in outside:
        if np.any(rgb[k] != colour):
            problems.append("pixel %d, %d outside the shadows is %s" % (k % side, k // side, rgb[k].tolist()))
    if inside.size < 40 or outside.size < side * side // 2:
        problems.append("the shadows cover %d whole pixels and leave %d" % (inside.size, outside.size))
    if problems:
        print("; ".join(problems[:6]) + ("; %d problems" % len(problems) if len(problems) > 6 else ""))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
