#!/usr/bin/env python3
"""Works out, with a numpy float32 model of the console's arithmetic (every
product, sum and quotient flushed to a signed zero below the smallest
normal, a zero divisor saturating to the largest float), where the HUD puts
edge callouts for random screen positions, rectangles, text heights,
cameras and targets, where it projects random points through random render
cameras, and how the map camera is built for random level bounds and eases
toward a newly followed object, written from the HUD's rules alone. The
trigonometry is the correctly rounded single-precision value; every call is
listed with its case, so that the test can tell the cases where the
console's kernels (within an ulp) round the same way from those where they
do not. Writes the cases and results as bit patterns for the test to
compare with. Run at build time:
    python3 make_hud_callout_model.py OUTPUT.cpp
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_ie_key_model import F32, add, flush, mul, sub  # noqa: E402
from make_hud_model import bits, div  # noqa: E402

SEED = 0x194_CA11
EDGE_CASES = 300
PROJECT_CASES = 200
MAP_CASES = 400
QUARTER_PI = F32(0.785398185)
# The console's sine of the float pi/4: 0x3f3504f4, one unit above the
# correctly rounded 0x3f3504f3.
SINE_QUARTER_PI = np.array([0x3F3504F4], dtype=np.uint32).view(np.float32)[0]
PI = F32(3.14159274)
MAP_SIZES = [1570, 463, 522, 654, 1260.71, 1863.99, 906, 904.441, 410, 769, 725.93, 889, 570, 1426.82,
             507.476, 471.032, 679.13, 390.485]


TRIG = []  # (kind, argument, result) of the current case: 0 tan, 1 atan, 2 acos, 3 cos, 4 sin


def trig(kind, function, x):
    result = F32(function(float(F32(x))))
    TRIG.append((kind, F32(x), result))
    return result


def f_tan(x):
    return trig(0, math.tan, x)


def f_atan(x):
    return trig(1, math.atan, x)


def f_cos(x):
    return trig(3, math.cos, x)


def f_sin(x):
    return trig(4, math.sin, x)


def f_acos(x):
    x = F32(x)
    if abs(x) <= 1:
        return trig(2, math.acos, x)
    return div(0, 0)


def trig_list():
    text = "{" + ",".join(f"{{{k},0x{bits(a):08x}u,0x{bits(r):08x}u}}" for k, a, r in TRIG) + "}"
    TRIG.clear()
    return text


def root(x):
    return flush(np.sqrt(F32(x)))


def dot3(a, b):
    return add(add(mul(a[0], b[0]), mul(a[1], b[1])), mul(a[2], b[2]))


def cross(a, b):
    return [sub(mul(a[1], b[2]), mul(a[2], b[1])), sub(mul(a[2], b[0]), mul(a[0], b[2])),
            sub(mul(a[0], b[1]), mul(a[1], b[0]))]


def normalize3(x, y, z):
    factor = div(1, root(add(add(mul(x, x), mul(y, y)), mul(z, z))))
    return [mul(x, factor), mul(y, factor), mul(z, factor)]


def transform(v, m):
    out = []
    for j in range(4):
        s = mul(v[0], m[0][j])
        s = add(s, mul(v[1], m[1][j]))
        s = add(s, mul(v[2], m[2][j]))
        out.append(add(s, mul(v[3], m[3][j])))
    return out


def axis_rotation(angle, x, y, z):
    c, s = f_cos(angle), f_sin(angle)
    t = sub(1, c)
    txy, tyz, tzx = mul(mul(t, x), y), mul(mul(t, y), z), mul(mul(t, z), x)
    sx, sy, sz = mul(s, x), mul(s, y), mul(s, z)
    return [[add(mul(t, mul(x, x)), c), add(txy, sz), sub(tzx, sy), F32(0)],
            [sub(txy, sz), add(mul(t, mul(y, y)), c), add(tyz, sx), F32(0)],
            [add(tzx, sy), sub(tyz, sx), add(mul(t, mul(z, z)), c), F32(0)],
            [F32(0), F32(0), F32(0), F32(1)]]


def offscreen(camera, half_angle, target, width, height, current):
    r0, r1, r3 = camera[0], camera[1], camera[3]
    hw, hh = mul(width, 0.5), mul(height, 0.5)
    focal = div(hw, f_tan(half_angle))
    vertical = f_atan(div(hh, focal))
    f = normalize3(r1[0], r1[1], 0)
    d = normalize3(sub(target[0], r3[0]), sub(target[1], r3[1]), 0)
    turn = cross(f, d)[2]
    u = f_acos(dot3(f, d))
    if u < half_angle:
        x = mul(f_tan(u), focal)
        if turn > 0:
            x = -x
    else:
        x = hw if turn <= 0 else -hw
    sign = F32(1) if turn > 0 else F32(-1)
    rotation = axis_rotation(mul(sign, u), F32(0), F32(0), F32(1))
    right = transform(r0, rotation)
    ahead = transform(r1, rotation)
    f2 = normalize3(ahead[0], ahead[1], ahead[2])
    d2 = normalize3(sub(target[0], r3[0]), sub(target[1], r3[1]), sub(target[2], r3[2]))
    side = dot3(right[:3], cross(f2, d2))
    rise = f_acos(dot3(f2, d2))
    y = mul(f_tan(rise), focal) if rise < vertical else hh
    if side <= 0:
        y = -y
    return [x, y, current[2], current[3]]


def edge(screen, rect, text, distance, width, height, off):
    """Returns (placed, edge, position); off() gives the off-screen x, y or None."""
    hw, hh = mul(width, 0.5), mul(height, 0.5)
    x, y = screen[0], screen[1]
    if screen[2] < 0 or x < -hw or x > hw or y < -hh or y > hh:
        turned = off(screen)
        if turned is None:
            return False, 3, [F32(0)] * 4
        x, y = turned[0], turned[1]
    left, bottom, rwidth, rheight = rect
    if text is not None:
        text_bottom = sub(text[0], text[1])
        if bottom > text_bottom:
            rheight = add(rheight, sub(bottom, text_bottom))
            bottom = text_bottom
    chosen, moved = 3, False
    if add(x, left) < -hw:
        x, chosen, moved = sub(-hw, left), 0, True
    if not x < hw:
        x, chosen, moved = sub(sub(hw, rwidth), left), 1, True
    if add(add(y, bottom), rheight) > hh:
        y, moved = sub(sub(hh, rheight), bottom), True
        if chosen != 0:
            chosen = 2
    floor = add(-hh, 112)
    if add(y, bottom) < floor:
        y, moved = sub(floor, bottom), True
        if chosen != 0:
            chosen = 3
    if moved and not distance <= 3600:
        return False, chosen, [F32(0)] * 4
    return True, chosen, [x, y, F32(10), screen[3]]


def project(camera, projection, point):
    left, top, width, height, near, far = camera
    swapped = [[row[0], row[2], row[1], row[3]] for row in projection]
    clip = transform(point, swapped)
    k = div(1, clip[3])
    half_w, half_h = mul(width, 0.5), mul(height, 0.5)
    half_d = mul(sub(far, near), 0.5)
    return [add(mul(mul(half_w, k), clip[0]), sub(add(left, half_w), half_w)),
            add(mul(mul(half_h, k), clip[1]), sub(add(top, half_h), half_h)),
            add(mul(mul(half_d, k), clip[2]), add(near, half_d)), F32(1)]


# The map camera: the world's axis-angle rotation and row products (each
# product after the first added to the flushed partial sum).
def zh_axis_angle(x, y, z, angle):
    s, c = f_sin(angle), f_cos(angle)
    t = sub(1, c)
    txy, tyz, tzx = mul(mul(t, x), y), mul(mul(t, y), z), mul(mul(t, z), x)
    m00, m11, m22 = add(mul(mul(x, x), t), c), add(mul(mul(y, y), t), c), add(mul(mul(z, z), t), c)
    sz, sy, sx = mul(s, z), mul(s, y), mul(s, x)
    return [[m00, add(sz, txy), sub(tzx, sy), F32(0)], [sub(txy, sz), m11, add(sx, tyz), F32(0)],
            [add(sy, tzx), sub(tyz, sx), m22, F32(0)], [F32(0), F32(0), F32(0), F32(1)]]


def fused_free(a, b, acc):
    return flush(F32(F32(a) * F32(b)) + F32(acc))


def rotate_rows(q, r):
    out = []
    for row in q:
        turned = []
        for j in range(3):
            first = mul(row[0], r[0][j])
            second = fused_free(row[1], r[1][j], first)
            turned.append(fused_free(row[2], r[2][j], second))
        out.append(turned + [row[3]])
    return out


def multiply_rows(a, b):
    out = []
    for row in a:
        r = []
        for j in range(4):
            s = mul(row[0], b[0][j])
            s = fused_free(row[1], b[1][j], s)
            s = fused_free(row[2], b[2][j], s)
            r.append(fused_free(row[3], b[3][j], s))
        out.append(r)
    return out


def identity():
    return [[F32(1 if i == j else 0) for j in range(4)] for i in range(4)]


def view_projection(fov, near, far, m):
    t = f_tan(fov)
    depth = sub(far, near)
    p = [[div(1, t), F32(0), F32(0), F32(0)], [F32(0), div(1, mul(0.75, t)), F32(0), F32(0)],
         [F32(0), F32(0), div(add(near, far), depth), F32(1)],
         [F32(0), F32(0), div(-mul(mul(2, far), near), depth), F32(0)]]
    out = []
    for row in m:
        r = []
        for j in range(4):
            s = mul(row[0], p[0][j])
            for k in range(1, 4):
                s = add(s, mul(row[k], p[k][j]))
            r.append(s)
        out.append(r)
    return out


def depth_along_y(m):
    return [[row[0], row[2], row[1], row[3]] for row in m]


def map_camera(level, box):
    low, high = [F32(10), F32(10), F32(10), F32(1)], [F32(-10), F32(-10), F32(-10), F32(1)]
    if box is not None and not box[1][0] < box[0][0]:
        low = [min(low[k], box[0][k]) for k in range(4)]
        high = [max(high[k], box[1][k]) for k in range(4)]
    if low[0] <= high[0]:
        dx, dy, dz = sub(high[0], low[0]), sub(high[1], low[1]), sub(high[2], low[2])
        size = root(add(add(mul(dx, dx), mul(dy, dy)), mul(dz, dz)))
    else:
        size = F32(0)
    scale = F32(0.25) if level < 0 else div(128, F32(MAP_SIZES[level]))
    distance = -div(size, SINE_QUARTER_PI)
    away = abs(distance)
    fit = min(QUARTER_PI, f_atan(div(mul(scale, 150), away)))
    widest = min(QUARTER_PI, max(fit, f_atan(div(mul(size, 0.5), away))))
    far = add(add(away, size), 1)
    near = max(sub(away, add(size, 1)), F32(2))
    return {"scale": scale, "size": size, "distance": distance, "fit": fit, "widest": widest,
            "far": far, "near": near}


def map_run(camera, yaw, pitch, a, b, steps):
    """Follows key 1 (at a) for one update, then key 2 (at b) for the steps;
    returns the focus after each eased update and the last view."""
    followed, previous, ease = 1, 0, F32(0)
    focus, previous_focus = [F32(0)] * 4, [F32(0)] * 4
    positions = {1: a, 2: b}
    foci, view = [], None
    for index, step in enumerate([F32(1 / 60)] + steps):
        if index == 1:
            previous, previous_focus, followed, ease = followed, focus, 2, F32(0)
        rot = rotate_rows(identity(), zh_axis_angle(F32(0), F32(0), F32(1), yaw))
        rot = rotate_rows(rot, zh_axis_angle(F32(1), F32(0), F32(0), pitch))
        focus = list(positions[followed])
        if previous == 0:
            previous, previous_focus = followed, focus
        if followed != previous:
            ease = add(ease, step)
            if ease < 0.5:
                l = div(sub(1, f_cos(mul(div(ease, 0.5), PI))), 2)
                rest = sub(1, l)
                focus = [add(mul(l, focus[k]), mul(rest, previous_focus[k])) for k in range(4)]
            else:
                previous, ease, previous_focus = followed, F32(0), focus
        back = identity()
        back[3] = [F32(0), -camera["distance"], F32(0), F32(1)]
        centre = identity()
        s = camera["scale"]
        centre[3] = [-mul(s, focus[0]), -mul(s, focus[1]), -mul(s, focus[2]), focus[3]]
        view = multiply_rows(centre, multiply_rows(rot, back))
        if index > 0:
            foci.append(focus)
    return foci, view


def hexes(values):
    return "{" + ",".join(f"0x{bits(v):08x}u" for v in values) + "}"


def flat(m):
    return [v for row in m for v in row]


def main():
    rng = np.random.default_rng(SEED)

    def u(lo, hi, n=None):
        if n is None:
            return F32(rng.uniform(lo, hi))
        return [F32(v) for v in rng.uniform(lo, hi, n)]

    out = ["// Generated by make_hud_callout_model.py.", '#include "hud_callout_model.h"',
           "namespace tovik::test {", "const std::vector<EdgeModelCase> kEdgeModelCases = {"]
    width, height = F32(640), F32(448)
    for i in range(EDGE_CASES):
        TRIG.clear()
        behind = rng.random() < 0.4
        screen = [u(-420, 420), u(-300, 300), u(-5, -0.1) if behind else u(0.1, 50), u(0.5, 2)]
        rect = [u(-300, -50), u(-230, -190), u(40, 300), u(10, 40)]
        has_text = bool(rng.random() < 0.5)
        text = [u(-230, -150), u(5, 60)] if has_text else [F32(0), F32(0)]
        distance = u(0, 5000)
        known = bool(rng.random() < 0.85)
        yaw = u(-3.1, 3.1)
        forward = [F32(math.cos(yaw)), F32(math.sin(yaw)), u(-0.3, 0.3)]
        right = [forward[1], -forward[0], F32(0)]
        rows = [right + [F32(0)], forward + [F32(0)], [F32(0), F32(0), F32(1), F32(0)],
                [u(-50, 50), u(-50, 50), u(-5, 5), F32(1)]]
        half_angle = u(0.4, 1.0)
        target = [u(-80, 80), u(-80, 80), u(-10, 10), F32(1)]

        def off(current):
            if not known:
                return None
            return offscreen(rows, half_angle, target, width, height, current)

        placed, chosen, position = edge(screen, rect, text if has_text else None, distance, width, height, off)
        out.append("    {" + ",".join([hexes(screen), hexes(rect), "true" if has_text else "false", hexes(text),
                                       f"0x{bits(distance):08x}u", "true" if known else "false", hexes(flat(rows)),
                                       f"0x{bits(half_angle):08x}u", hexes(target),
                                       "true" if placed else "false", str(chosen), hexes(position),
                                       trig_list()]) + "},")
    out += ["};", "const std::vector<ProjectModelCase> kProjectModelCases = {"]
    for i in range(PROJECT_CASES):
        near = u(0.5, 5)
        camera = [u(-20, 20), u(-20, 20), u(100, 640), u(100, 480), near, add(near, u(10, 1000))]
        projection = [[u(-2, 2) for _ in range(4)] for _ in range(4)]
        point = [u(-100, 100), u(-100, 100), u(-100, 100), u(0.5, 2)]
        screen = project(camera, projection, point)
        out.append("    {" + ",".join([hexes(camera), hexes(flat(projection)), hexes(point), hexes(screen)]) + "},")
    out += ["};", "const std::vector<MapModelCase> kMapModelCases = {"]
    for i in range(MAP_CASES):
        TRIG.clear()
        level = int(rng.integers(-1, 18))
        has_box = bool(rng.random() < 0.9)
        low = [u(-800, 0), u(-800, 0), u(-100, 0), F32(1)]
        high = [u(0, 800), u(0, 800), u(0, 100), F32(1)]
        camera = map_camera(level, [low, high] if has_box else None)
        yaw, pitch = u(-3.1, 3.1), u(0.2617994, 1.5707964)
        a = [u(-500, 500), u(-500, 500), u(-50, 50), F32(1)]
        b = [u(-500, 500), u(-500, 500), u(-50, 50), F32(1)]
        steps = u(0.02, 0.2, 5)
        foci, view = map_run(camera, yaw, pitch, a, b, steps)
        fov = camera["widest"]
        s = camera["scale"]
        map_view = [[mul(view[i][j], s) if i < 3 and j < 3 else view[i][j] for j in range(4)] for i in range(4)]
        # The map's view looks along its y: the perspective is handed the view
        # with its y and z columns exchanged.
        view_proj = view_projection(fov, camera["near"], camera["far"], depth_along_y(view))
        map_proj = view_projection(fov, F32(1.25), camera["far"], depth_along_y(identity()))
        # The followed object at map scale, through the map projection.
        last = foci[-1]
        followed = transform([mul(s, last[0]), mul(s, last[1]), mul(s, last[2]), F32(1)], view_proj)
        fields = [camera[k] for k in ("scale", "size", "distance", "fit", "widest", "far", "near")]
        out.append("    {" + ",".join([str(level), "true" if has_box else "false", hexes(low), hexes(high),
                                       f"0x{bits(yaw):08x}u", f"0x{bits(pitch):08x}u", hexes(a), hexes(b),
                                       hexes(steps), hexes(fields), hexes([v for f in foci for v in f]),
                                       hexes(flat(view)), hexes(flat(map_view)), hexes(flat(view_proj)),
                                       hexes(flat(map_proj)), hexes(followed), trig_list()]) + "},")
    out += ["};", "}  // namespace tovik::test"]
    with open(sys.argv[1], "w", encoding="ascii") as handle:
        handle.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
