"""Writes the route tests' generated cases: graphs whose shortest routes
networkx's astar_path works out, and GRP sections packed with struct.

Usage: make_route_cases.py OUTPUT.cpp
"""
import math
import random
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def graph(rng, count):
    pos = [(f32(rng.uniform(0, 200)), f32(rng.uniform(0, 200)), f32(rng.uniform(0, 8)))
           for _ in range(count)]
    links = []
    for i, p in enumerate(pos):
        near = sorted(range(count), key=lambda j: (p[0] - pos[j][0]) ** 2 + (p[1] - pos[j][1]) ** 2)
        out = []
        for j in near[1:7]:
            # One link in twelve is a value-7 link, which routes never take.
            out.append((j, 7 if rng.random() < 1 / 12 else rng.randrange(4)))
        links.append(out)
    return pos, links


def main():
    out = sys.argv[1]
    rng = random.Random(141)
    try:
        import networkx as nx
    except ImportError:
        nx = None
    lines = ['#include "route_cases.h"', "", "namespace tovik::test {", ""]
    lines.append(f"const bool kRouteCasesHaveNetworkx = {'true' if nx else 'false'};")
    lines.append("const std::vector<RouteGraphCase> kRouteGraphCases = {")
    if nx:
        for _ in range(12):
            pos, links = graph(rng, 300)
            g = nx.DiGraph()
            g.add_nodes_from(range(len(pos)))
            for i, out_links in enumerate(links):
                for j, value in out_links:
                    if value != 7:
                        g.add_edge(i, j, weight=math.dist(pos[i], pos[j]))
            queries = []
            for _ in range(10):
                s, t = rng.sample(range(len(pos)), 2)
                try:
                    path = nx.astar_path(g, s, t, heuristic=lambda a, b: math.dist(pos[a], pos[b]),
                                         weight="weight")
                    cost = sum(math.dist(pos[a], pos[b]) for a, b in zip(path, path[1:]))
                except nx.NetworkXNoPath:
                    cost = -1.0
                queries.append(f"{{{s}, {t}, {cost!r}}}")
            node_text = ", ".join(f"{{{p[0]!r}f, {p[1]!r}f, {p[2]!r}f}}" for p in pos)
            link_text = ", ".join(
                "{" + ", ".join(f"{{{j}, {v}}}" for j, v in ls) + "}" for ls in links)
            lines.append(f"    {{{{{node_text}}}, {{{link_text}}}, {{{', '.join(queries)}}}}},")
    lines.append("};")

    def grp(groups, declared=None):
        body = b""
        for k, group in enumerate(groups):
            n = declared[k] if declared else len(group)
            body += struct.pack("<I", n) + struct.pack(f"<{len(group)}I", *group)
        return ", ".join(str(b) for b in body)

    good = [[0, 1, 2], [3, 4]]
    lines.append(f"const std::vector<std::uint8_t> kGrpTwoGroups = {{{grp(good)}}};")
    lines.append(
        f"const std::vector<std::uint8_t> kGrpOneNodeTooLong = {{{grp(good, declared=[3, 3])}}};")
    lines.append("")
    lines.append("}  // namespace tovik::test")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


main()
