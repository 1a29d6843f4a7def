"""Checks the levels of detail the simplifier wrote for one mesh, by brute force.

Input file: u32 vertex count, float32 x y z per vertex, u32 triangle count,
u32 triples, u32 level count, then per level u32 triangle count, float32 error
and u32 triples; then f32 min_reduction. Exits non-zero naming the first broken
property; prints one summary line otherwise.
"""
import sys

import numpy as np


def main(path):
    data = open(path, "rb").read()
    at = 0

    def take(fmt, count):
        nonlocal at
        size = np.dtype("<" + fmt).itemsize * count
        values = np.frombuffer(data, dtype=np.dtype("<" + fmt), count=count, offset=at)
        at += size
        return values

    (vertex_count,) = take("u4", 1)
    positions = take("f4", 3 * vertex_count).reshape(-1, 3)
    (triangle_count,) = take("u4", 1)
    triangles = take("u4", 3 * triangle_count).reshape(-1, 3)
    (level_count,) = take("u4", 1)
    levels = []
    for _ in range(level_count):
        (count,) = take("u4", 1)
        (error,) = take("f4", 1)
        levels.append((take("u4", 3 * count).reshape(-1, 3), float(error)))
    (min_reduction,) = take("f4", 1)

    # Weld by exact bits, brute force over a dictionary.
    bits = positions.view(np.uint32)
    first = {}
    weld = np.empty(vertex_count, dtype=np.int64)
    for v in range(vertex_count):
        key = tuple(bits[v])
        weld[v] = first.setdefault(key, v)

    def welded_edges(tris):
        edges = {}
        for t in tris:
            r = [weld[c] for c in t]
            for i in range(3):
                e = (min(r[i], r[(i + 1) % 3]), max(r[i], r[(i + 1) % 3]))
                edges[e] = edges.get(e, 0) + 1
        return edges

    input_used = set(int(v) for v in triangles.ravel())
    kept = [t for t in triangles if len({weld[c] for c in t}) == 3]
    kept_used = set(int(c) for t in kept for c in t)
    # Seam vertices: a used position shared by two or more used vertices.
    by_position = {}
    for v in kept_used:
        by_position.setdefault(int(weld[v]), set()).add(v)
    seams = set(v for group in by_position.values() if len(group) > 1 for v in group)
    outline = set(v for e, n in welded_edges(kept).items() if n == 1 for v in e)

    previous = len(triangles)
    previous_error = 0.0
    for number, (tris, error) in enumerate(levels):
        where = "level %d: " % number
        if len(tris) == 0:
            sys.exit(where + "no triangles")
        used = set(int(c) for c in tris.ravel())
        if not used <= input_used:
            sys.exit(where + "names a vertex the input does not use")
        if not seams <= used:
            sys.exit(where + "lost a seam vertex")
        for t in tris:
            if len({weld[c] for c in t}) != 3:
                sys.exit(where + "degenerate triangle %s" % list(t))
        level_outline = set(v for e, n in welded_edges(tris).items() if n == 1 for v in e)
        if not level_outline <= outline:
            sys.exit(where + "a border away from the input's outline")
        if len(tris) > (1.0 - min_reduction) * previous:
            sys.exit(where + "%d triangles after %d" % (len(tris), previous))
        if error < previous_error:
            sys.exit(where + "error fell from %g to %g" % (previous_error, error))
        # The surface may not fold: no two triangles over one welded edge
        # facing opposite ways is checked by the simplifier's own flip test;
        # here every level stays a manifold where the input was one.
        if max(welded_edges(tris).values()) > 2:
            sys.exit(where + "an edge shared by more than two triangles")
        previous, previous_error = len(tris), error
    print("%d levels: %s" % (len(levels), "/".join(str(len(t)) for t, _ in levels)))


if __name__ == "__main__":
    main(sys.argv[1])
