#!/usr/bin/env python3
"""Checks the breadcrumb graph's join rules against a brute-force numpy
float32 model: the join candidates of a point (Nav flag, a region, a link in
either list, height within 1.5, horizontal distance within 10.0, 3-D
distance not below 2.05, sorted by horizontal distance then index, each on a
clear line, at most two), the coverage answer of a traversal, and the new
links of one walking node. Walls block the clear line where the segments
cross. Cases are lines of words; floats are written as their 32-bit
patterns in hexadecimal."""

import sys

import numpy as np

F = np.float32


def f(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(F)[0]


LINK_TYPES = {1: 4, 2: 11, 3: 8, 4: 3, 5: 2, 8: 2}
SPACING = F(2.05)
JOIN_RADIUS = F(10.0)
JOIN_HEIGHT = F(1.5)
COVER_RADIUS = F(3.0)
TRAIL_SPACING = F(2.2)
TRAIL_STEP = F(6.0)
MAX_JOINS = 2


def dist3(a, b):
    dx, dy, dz = F(a[0] - b[0]), F(a[1] - b[1]), F(a[2] - b[2])
    return F(np.sqrt(F(F(F(dx * dx) + F(dy * dy)) + F(dz * dz))))


def dist2(a, b):
    dx, dy = F(a[0] - b[0]), F(a[1] - b[1])
    return F(np.sqrt(F(F(dx * dx) + F(dy * dy))))


def cross(ax, ay, bx, by):
    return F(F(ax * by) - F(ay * bx))


def clear(walls, p, q):
    for x0, y0, x1, y1 in walls:
        rx, ry = F(q[0] - p[0]), F(q[1] - p[1])
        sx, sy = F(x1 - x0), F(y1 - y0)
        den = cross(rx, ry, sx, sy)
        if den == 0:
            continue
        t = F(cross(F(x0 - p[0]), F(y0 - p[1]), sx, sy) / den)
        u = F(cross(F(x0 - p[0]), F(y0 - p[1]), rx, ry) / den)
        if 0 <= t <= 1 and 0 <= u <= 1:
            return False
    return True


class Case:
    def __init__(self):
        self.nodes = []  # (pos, flags, region, own links, extra links)
        self.walls = []
        self.scan = 0
        self.remembered = []

    def usable(self, i):
        pos, flags, region, own, extra = self.nodes[i]
        return (flags & 0x80) != 0 and region >= 0 and (own or extra)

    def joins(self, p, exclude):
        pool = list(range(self.scan))
        for i in self.remembered:
            if self.scan <= i < len(self.nodes) and i not in pool:
                pool.append(i)
        found = []
        for i in pool:
            at = self.nodes[i][0]
            if not self.usable(i) or abs(F(at[2] - p[2])) > JOIN_HEIGHT:
                continue
            d = dist2(at, p)
            if d > JOIN_RADIUS or dist3(at, p) < SPACING:
                continue
            found.append((d, i))
        taken = []
        for d, i in sorted(found):
            if len(taken) >= MAX_JOINS:
                break
            if i in exclude:
                continue
            if clear(self.walls, p, self.nodes[i][0]):
                taken.append(i)
        return taken

    def near(self, p, q):
        return dist2(p, q) <= COVER_RADIUS and abs(F(p[2] - q[2])) <= JOIN_HEIGHT

    def covered(self, kind, start, end, landing):
        code = LINK_TYPES.get(kind)
        if code is None:
            return False
        links = []
        for i, (pos, flags, region, own, extra) in enumerate(self.nodes):
            for target, value in own + extra:
                if 0 <= target < len(self.nodes):
                    links.append((i, target, value))
        if kind == 3:
            entry = any(v == 8 and self.near(self.nodes[s][0], start) for s, t, v in links)
            exit_ = any(v == 8 and self.near(self.nodes[t][0], end) for s, t, v in links)
            return entry and exit_
        for s, t, v in links:
            if v != code or not self.near(self.nodes[s][0], start):
                continue
            to = self.nodes[t][0]
            if self.near(to, end) or (landing is not None and self.near(to, landing)):
                return True
        return False

    def walk(self, last, player):
        d = dist3(self.nodes[last][0], player)
        if d < max(SPACING, TRAIL_SPACING):
            return "none"
        if d > TRAIL_STEP:
            return "closed"
        new = len(self.nodes)
        self.nodes.append((player, 0x80, 0, [(last, 2)], []))
        joins = self.joins(player, {last})
        links = [last] + joins
        return "added %d %d links %s" % (new, 1 if joins else 0, " ".join(str(j) for j in links))


def main():
    words_of = [line.split() for line in open(sys.argv[1])]
    case = None
    checked = 0
    for n, w in enumerate(words_of, 1):
        tag = w[0]
        if tag == "case":
            case = Case()
        elif tag == "node":
            pos = (f(w[1]), f(w[2]), f(w[3]))
            flags, region = int(w[4]), int(w[5])
            k = int(w[6])
            own = [(int(w[7 + 2 * j]), int(w[8 + 2 * j])) for j in range(k)]
            at = 7 + 2 * k
            m = int(w[at])
            extra = [(int(w[at + 1 + 2 * j]), int(w[at + 2 + 2 * j])) for j in range(m)]
            case.nodes.append((pos, flags, region, own, extra))
        elif tag == "wall":
            case.walls.append(tuple(f(x) for x in w[1:5]))
        elif tag == "scan":
            case.scan = int(w[1])
        elif tag == "remembered":
            case.remembered = [int(x) for x in w[1:]]
        elif tag == "joins":
            p = (f(w[1]), f(w[2]), f(w[3]))
            expected = case.joins(p, set())
            got = [int(x) for x in w[4:]]
            if got != expected:
                sys.exit("line %d: joins %s, the model %s" % (n, got, expected))
            checked += 1
        elif tag == "covered":
            kind = int(w[1])
            start = (f(w[2]), f(w[3]), f(w[4]))
            end = (f(w[5]), f(w[6]), f(w[7]))
            landing = (f(w[9]), f(w[10]), f(w[11])) if w[8] == "1" else None
            expected = case.covered(kind, start, end, landing)
            if (w[12] == "1") != expected:
                sys.exit("line %d: covered %s, the model %s" % (n, w[12], expected))
            checked += 1
        elif tag == "walk":
            last = int(w[1])
            player = (f(w[2]), f(w[3]), f(w[4]))
            expected = case.walk(last, player)
            got = " ".join(w[5:])
            if got != expected:
                sys.exit("line %d: %s, the model %s" % (n, got, expected))
            checked += 1
    if checked == 0:
        sys.exit("no cases")


if __name__ == "__main__":
    main()
