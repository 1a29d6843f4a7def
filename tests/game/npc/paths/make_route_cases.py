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
    lines = ['#include "route_cases.h"', "", "#include <cstddef>", "#include <iterator>", "",
             "namespace tovik::test {", ""]
    lines.append(f"const bool kRouteCasesHaveNetworkx = {'true' if nx else 'false'};")
    # The graphs go out as flat constant arrays, read into the cases once at
    # start-up: as nested initialiser lists every element was code to compile
    # (85 s under the sanitizers); constant arrays are data.
    shape, positions, links_out, query_ends, query_costs = [], [], [], [], []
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
                queries.append((s, t, cost))
            shape += [len(pos), len(queries)] + [len(ls) for ls in links]
            positions += [f"{c!r}f" for p in pos for c in p]
            links_out += [str(x) for ls in links for j, v in ls for x in (j, v)]
            query_ends += [str(x) for s, t, _ in queries for x in (s, t)]
            query_costs += [repr(cost) for _, _, cost in queries]
    if shape:
        def table(kind, name, items):
            lines.append(f"constexpr {kind} {name}[] = {{")
            for k in range(0, len(items), 12):
                lines.append("    " + ", ".join(items[k:k + 12]) + ",")
            lines.append("};")
        lines.append("namespace {")
        lines.append("// Per graph: its node and query counts, then each node's link count.")
        table("std::int32_t", "kRouteShape", [str(x) for x in shape])
        table("float", "kRoutePositions", positions)
        lines.append("// {target, value} per link, nodes in order.")
        table("std::int32_t", "kRouteLinks", links_out)
        lines.append("// {start, goal} per query.")
        table("std::int32_t", "kRouteQueryEnds", query_ends)
        table("double", "kRouteQueryCosts", query_costs)
        lines.append("""
std::vector<RouteGraphCase> read_route_graph_cases() {
    std::vector<RouteGraphCase> cases;
    std::size_t shape = 0, position = 0, link = 0, query = 0;
    while (shape < std::size(kRouteShape)) {
        RouteGraphCase& c = cases.emplace_back();
        const auto nodes = static_cast<std::size_t>(kRouteShape[shape++]);
        const auto queries = static_cast<std::size_t>(kRouteShape[shape++]);
        for (std::size_t n = 0; n < nodes; ++n, position += 3) {
            c.positions.push_back(
                {kRoutePositions[position], kRoutePositions[position + 1], kRoutePositions[position + 2]});
            auto& out = c.links.emplace_back();
            for (std::int32_t k = kRouteShape[shape++]; k > 0; --k, link += 2) {
                out.emplace_back(kRouteLinks[link], kRouteLinks[link + 1]);
            }
        }
        for (std::size_t q = 0; q < queries; ++q, ++query) {
            c.queries.push_back({kRouteQueryEnds[2 * query], kRouteQueryEnds[2 * query + 1], kRouteQueryCosts[query]});
        }
    }
    return cases;
}""")
        lines.append("}  // namespace")
        lines.append("")
        lines.append("const std::vector<RouteGraphCase> kRouteGraphCases = read_route_graph_cases();")
    else:
        lines.append("const std::vector<RouteGraphCase> kRouteGraphCases;")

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
