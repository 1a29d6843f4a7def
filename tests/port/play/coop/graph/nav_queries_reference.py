"""Brute-force model of the partners' Nav node queries.

Reads the dump written by coop_nav_reference_test_posix.cpp (random graphs,
queries and the answers of the C++ code) and recomputes every answer with
float32 arithmetic: node scans in index order, a strictly nearer node
replaces the best, so the lower index wins a tie. Exit status 1 and one line
per disagreement when any answer differs.
"""

import sys

import numpy as np

F = np.float32


def horizontal(a, b):
    dx = F(a[0]) - F(b[0])
    dy = F(a[1]) - F(b[1])
    return np.sqrt(dx * dx + dy * dy, dtype=F)


class Graph:
    def __init__(self):
        self.nodes = []  # (pos, flags, links)
        self.extra = {}

    def nav(self, i):
        return 0 <= i < len(self.nodes) and (self.nodes[i][1] & 0x80) and self.nodes[i][2]

    def crawl_only(self, i):
        if not 0 <= i < len(self.nodes):
            return False
        links = self.nodes[i][2] + self.extra.get(i, [])
        return bool(links) and all(code == 8 for _, code in links)

    def height_ok(self, i, at, h):
        return abs(F(self.nodes[i][0][2]) - F(at[2])) <= F(h)

    def nearest(self, at, h, minimum):
        best, best_d = -1, None
        for i in range(len(self.nodes)):
            if not self.nav(i) or not self.height_ok(i, at, h):
                continue
            d = horizontal(self.nodes[i][0], at)
            if d < F(minimum):
                continue
            if best < 0 or d < best_d:
                best, best_d = i, d
        return best

    def spaced(self, i, chosen, spacing):
        return all(horizontal(self.nodes[i][0], self.nodes[c][0]) >= F(spacing) for c in chosen)

    def spread(self, at, h, minimum, count, spacing):
        first = self.nearest(at, h, minimum)
        if first < 0 or count == 0:
            return []
        chosen = [first]
        while len(chosen) < count:
            best, best_d = -1, None
            for i in range(len(self.nodes)):
                if not self.nav(i) or self.crawl_only(i) or not self.height_ok(i, at, h):
                    continue
                d = horizontal(self.nodes[i][0], at)
                if d < F(minimum) or not self.spaced(i, chosen, spacing):
                    continue
                if best < 0 or d < best_d:
                    best, best_d = i, d
            chosen.append(best if best >= 0 else first)
        return chosen

    def reach(self, start, coop):
        if not 0 <= start < len(self.nodes):
            return []
        marked = [False] * len(self.nodes)
        marked[start] = True
        stack = [start]
        while stack:
            at = stack.pop()
            if at != start and not (self.nodes[at][1] & 0x88):
                continue
            links = list(self.nodes[at][2])
            if coop:
                links += self.extra.get(at, [])
            for target, code in links:
                if code == 7 or not 0 <= target < len(self.nodes) or marked[target]:
                    continue
                marked[target] = True
                stack.append(target)
        return marked

    def destinations(self, marked, limit, target, h, count, spacing):
        scan = max(0, min(len(self.nodes), len(marked), limit))
        chosen = []
        while len(chosen) < count:
            best, best_d = -1, None
            for i in range(scan):
                if not marked[i] or not self.nav(i) or self.crawl_only(i):
                    continue
                if not self.height_ok(i, target, h):
                    continue
                d = horizontal(self.nodes[i][0], target)
                if not self.spaced(i, chosen, spacing):
                    continue
                if best < 0 or d < best_d:
                    best, best_d = i, d
            if best >= 0:
                chosen.append(best)
            elif not chosen:
                return chosen
            else:
                chosen.append(chosen[0])
        return chosen


    def beside(self, player, h, maximum, minimum, side, first, other):
        """Kind, node and point x 4 (whole numbers on the test's grid)."""
        def near_other(point):
            return horizontal(point, other) < F(minimum)

        best, best_d = -1, None
        for i in range(len(self.nodes)):
            if not self.nav(i) or not self.height_ok(i, player, h):
                continue
            d = horizontal(self.nodes[i][0], player)
            if d < F(minimum) or d > F(maximum) or (best >= 0 and d >= best_d):
                continue
            if near_other(self.nodes[i][0]):
                continue
            best, best_d = i, d
        if best >= 0:
            p = self.nodes[best][0]
            return [0, best, int(F(p[0]) * 4), int(F(p[1]) * 4)]
        length = np.sqrt(F(first[0]) * F(first[0]) + F(first[1]) * F(first[1]), dtype=F)
        if length > 0:
            f = (F(first[0]) / length, F(first[1]) / length)
            s = (-f[1], f[0])
            for ox, oy in (f, (-f[0], -f[1]), (-s[0], -s[1]), s):
                candidate = (F(player[0]) + ox * F(side), F(player[1]) + oy * F(side))
                if near_other(candidate):
                    continue
                return [1, -1, int(candidate[0] * F(4)), int(candidate[1] * F(4))]
        return [2, -1, int(F(player[0]) * 4), int(F(player[1]) * 4)]


def links_of(words):
    k = int(words[0])
    return [(int(words[1 + 2 * j]), int(words[2 + 2 * j])) for j in range(k)]


def main(path):
    failures = []
    graph = None
    checked = 0
    with open(path) as dump:
        for number, line in enumerate(dump, 1):
            w = line.split()
            if not w:
                continue
            if w[0] == "G":
                graph = Graph()
            elif w[0] == "N":
                graph.nodes.append(((float(w[1]), float(w[2]), float(w[3])), int(w[4]), links_of(w[5:])))
            elif w[0] == "E":
                graph.extra[int(w[1])] = links_of(w[2:])
            else:
                kind, arrow = w[1], w.index("->")
                args, answer = w[2:arrow], w[arrow + 1:]
                a = [float(x) for x in args]
                if kind == "nearest":
                    expected = [graph.nearest(a[0:3], a[3], a[4])]
                elif kind == "spread":
                    expected = graph.spread(a[0:3], a[3], a[4], int(a[5]), a[6])
                elif kind == "reach":
                    expected = [int(b) for b in graph.reach(int(a[0]), int(a[1]))]
                elif kind == "dest":
                    marked = graph.reach(int(a[0]), int(a[1]))
                    expected = graph.destinations(marked, int(a[2]), a[3:6], a[6], int(a[7]), a[8])
                elif kind == "beside":
                    expected = graph.beside(a[0:3], a[3], a[4], a[5], a[6], a[7:9], a[9:11])
                elif kind == "crawl":
                    expected = [int(graph.crawl_only(int(a[0])))]
                else:
                    failures.append(f"line {number}: unknown query {kind}")
                    continue
                got = [int(x) for x in answer]
                checked += 1
                if got != expected:
                    failures.append(f"line {number}: {kind} {' '.join(args)}: C++ {got}, model {expected}")
    if checked == 0:
        failures.append("no queries in the dump")
    for failure in failures[:20]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
