#!/usr/bin/env python3
"""Writes random rotations, angle triples and look-at points with the
results a numpy model of the camera's view arithmetic gives: rotation rows
of a quaternion in float32, the angles read back from them by turning the
rows back one axis at a time (in double precision), the quaternion of rows
by the largest-diagonal method, and the look-at angles of two points."""

import sys

import numpy as np

CASES = 400
rng = np.random.default_rng(20261217)
f32 = np.float32


def hamilton(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + bw * ax + ay * bz - az * by,
                     aw * by + bw * ay + az * bx - ax * bz,
                     aw * bz + bw * az + ax * by - ay * bx,
                     aw * bw - ax * bx - ay * by - az * bz])


def axis_quat(axis, angle):
    s = np.sin(angle / 2)
    return np.array([axis[0] * s, axis[1] * s, axis[2] * s, np.cos(angle / 2)])


def rows_of(q):
    """Rows are the images of the axes, in float32 arithmetic."""
    x, y, z, w = (f32(v) for v in q)
    two = f32(2)
    return np.array([
        [f32(1) - two * y * y - two * z * z, two * x * y + two * z * w, two * x * z - two * y * w],
        [two * x * y - two * z * w, f32(1) - two * x * x - two * z * z, two * y * z + two * x * w],
        [two * x * z + two * y * w, two * y * z - two * x * w, f32(1) - two * x * x - two * y * y],
    ], dtype=np.float32)


def turn_z(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]])


def turn_x(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, s], [0, -s, c]])


def turn_y(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, -s], [0, 1, 0], [s, 0, c]])


def view_angles(m):
    m = m.astype(np.float64)
    yaw = np.arctan2(-m[1, 0], m[1, 1])
    pitch = np.arctan2(m[1, 2], np.hypot(m[1, 0], m[1, 1]))
    p = m @ turn_z(-yaw) @ turn_x(-pitch)
    return pitch, np.arctan2(-p[0, 2], p[0, 0]), yaw


def zyx_angles(m):
    m = m.astype(np.float64)
    alpha = np.arctan2(-m[0, 1], m[0, 0])
    beta = np.arctan2(m[0, 2], np.hypot(m[0, 1], m[0, 0]))
    p = m @ turn_z(alpha) @ turn_y(beta)
    return -np.arctan2(-p[1, 2], p[1, 1]), -beta, -alpha


def quat_of(m):
    m = m.astype(np.float64)
    t = m[0, 0] + m[1, 1] + m[2, 2]
    if t > 0:
        r = np.sqrt(t + 1)
        return np.array([(m[1, 2] - m[2, 1]) / (2 * r), (m[2, 0] - m[0, 2]) / (2 * r),
                         (m[0, 1] - m[1, 0]) / (2 * r), r / 2])
    d = [m[0, 0], m[1, 1], m[2, 2]]
    if d[0] < d[1]:
        axis = 2 if d[1] < d[2] else 1
    else:
        axis = 0 if d[2] < d[0] else 2
    if axis == 0:
        r = np.sqrt(m[0, 0] - m[1, 1] - m[2, 2] + 1)
        return np.array([r / 2, (m[0, 1] + m[1, 0]) / (2 * r), (m[2, 0] + m[0, 2]) / (2 * r),
                         (m[1, 2] - m[2, 1]) / (2 * r)])
    if axis == 1:
        r = np.sqrt(m[1, 1] - m[2, 2] - m[0, 0] + 1)
        return np.array([(m[0, 1] + m[1, 0]) / (2 * r), r / 2, (m[1, 2] + m[2, 1]) / (2 * r),
                         (m[2, 0] - m[0, 2]) / (2 * r)])
    r = np.sqrt(m[2, 2] - m[0, 0] - m[1, 1] + 1)
    return np.array([(m[2, 0] + m[0, 2]) / (2 * r), (m[2, 1] + m[1, 2]) / (2 * r), r / 2,
                     (m[0, 1] - m[1, 0]) / (2 * r)])


def zyx_rows(a, b, c):
    # Rz(c) Ry(b) Rx(a) as rows of row vectors: x turned first.
    return (turn_x(a) @ turn_y(b) @ turn_z(c)).astype(np.float32)


def fl(values):
    return "{" + ", ".join(repr(float(f32(v))) + "f" for v in np.ravel(values)) + "}"


def main():
    out = open(sys.argv[1], "w")
    out.write("// Made by make_camera_view_cases.py with a numpy model.\n")
    out.write('#include "camera_view_cases.h"\n\nnamespace tovik::test {\n\n')
    out.write("const CameraViewCase kCameraViewCases[%d] = {\n" % CASES)
    for _ in range(CASES):
        pitch = rng.uniform(-1.3, 1.3)
        roll = rng.uniform(-3.1, 3.1)
        yaw = rng.uniform(-3.1, 3.1)
        q = hamilton(hamilton(axis_quat((0, 0, 1), yaw), axis_quat((1, 0, 0), pitch)),
                     axis_quat((0, 1, 0), roll))
        q = q.astype(np.float32)
        rows = rows_of(q)
        view = view_angles(rows)
        from_rows = quat_of(rows)
        a, b, c = rng.uniform(-3.1, 3.1), rng.uniform(-1.3, 1.3), rng.uniform(-3.1, 3.1)
        a, b, c = f32(a), f32(b), f32(c)
        zrows = zyx_rows(float(a), float(b), float(c))
        zyx = zyx_angles(zrows)
        zyx_q = quat_of(zyx_rows(float(a), float(b), float(c)).astype(np.float64))
        vq = hamilton(hamilton(axis_quat((0, 0, 1), float(c)), axis_quat((1, 0, 0), float(a))),
                      axis_quat((0, 1, 0), float(b)))
        target = rng.uniform(-50, 50, 3).astype(np.float32)
        reference = rng.uniform(-50, 50, 3).astype(np.float32)
        d = target.astype(np.float64) - reference.astype(np.float64)
        look = (np.arctan2(d[2], np.hypot(d[0], d[1])), np.arctan2(-d[0], d[1]))
        out.write("    {%s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s, %s},\n" % (
            fl(q), fl(np.hstack([rows, np.zeros((3, 1), np.float32)])), fl(view), fl(from_rows),
            fl([a, b, c]), fl(np.hstack([zrows, np.zeros((3, 1), np.float32)])), fl(zyx),
            fl(zyx_q), fl(vq), fl(np.append(target, 1)), fl(np.append(reference, 1)), fl(look)))
    out.write("};\n\n}  // namespace tovik::test\n")


main()
