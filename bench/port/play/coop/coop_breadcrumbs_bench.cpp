// The breadcrumb graph on a large level: 20,000 level nodes in a linked grid
// with 2,000 breadcrumb nodes appended, the partner route test across it and
// one crumb install, beside a flat loop over the same nodes that finds the
// nearest one. Goal: each within 4 times the flat loop.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "coop_crumbs.h"

namespace {

using namespace tovik;

constexpr int kColumns = 200;
constexpr int kRows = 100;  // 20,000 level nodes
constexpr int kBreadcrumbs = 2000;
constexpr float kSpacing = 3.0f;

struct BenchLevel {
    NpcNodeGraph graph;
    std::int32_t base = 0;
    CoopPartnerTuning tuning;
    CoopBreadcrumbHost host;
    std::uint32_t next_id = kCoopFirstBreadcrumbId;
};

BenchLevel bench_level() {
    BenchLevel l;
    auto index = [](int c, int r) { return r * kColumns + c; };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            NpcPathNode n;
            n.position = {c * kSpacing, r * kSpacing, 0.0f};
            n.flags = kCoopNavFlag;
            n.region = 0;
            n.id_word = static_cast<std::uint32_t>(index(c, r));
            if (c + 1 < kColumns) n.links.push_back({index(c + 1, r), kCoopWalkLink});
            if (c > 0) n.links.push_back({index(c - 1, r), kCoopWalkLink});
            if (r + 1 < kRows) n.links.push_back({index(c, r + 1), kCoopWalkLink});
            if (r > 0) n.links.push_back({index(c, r - 1), kCoopWalkLink});
            l.graph.nodes.push_back(std::move(n));
        }
    }
    l.base = l.graph.node_count();
    coop_reserve_breadcrumb_room(l.graph, l.base, l.tuning);
    // The breadcrumbs: a trail on an upper floor above the grid.
    for (int k = 0; k < kBreadcrumbs; ++k) {
        const NpcVec4 at{(k % kColumns) * kSpacing + 1.0f, (k / kColumns) * 2.2f * kSpacing, 5.0f,
                         1.0f};
        const std::int32_t node = coop_graph::append_node(l.graph, at, 0, l.next_id);
        if (k > 0 && k % kColumns != 0) {
            coop_graph::add_link(l.graph, l.base, node - 1, node, kCoopWalkLink);
            coop_graph::add_link(l.graph, l.base, node, node - 1, kCoopWalkLink);
        }
    }
    l.host.clear_line = [](const NpcVec4&, const NpcVec4&) { return true; };
    l.host.region = [](const NpcVec4&) { return 0; };
    return l;
}

CoopTraversal bench_traversal(CoopLinkType kind, NpcVec4 start, NpcVec4 end) {
    CoopTraversal t;
    t.kind = kind;
    t.start = start;
    t.end = end;
    return t;
}

// The peer: one pass over every node, the nearest to a point.
void BM_FlatNearestNode(benchmark::State& state) {
    const BenchLevel l = bench_level();
    const NpcVec4 p{301.0f, 151.0f, 0.0f, 1.0f};
    for (auto _ : state) {
        std::int32_t best = -1;
        float best_distance = 0.0f;
        for (std::int32_t i = 0; i < l.graph.node_count(); ++i) {
            const auto& q = l.graph.nodes[static_cast<std::size_t>(i)].position;
            const float dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (best < 0 || d < best_distance) {
                best = i;
                best_distance = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_FlatNearestNode);

// A drop of 20 units across the grid: routed through about 150 nodes.
void BM_PartnerRouteTest(benchmark::State& state) {
    const BenchLevel l = bench_level();
    const CoopTraversal t = bench_traversal(CoopLinkType::drop, NpcVec4{301.0f, 151.0f, 0.0f, 1.0f},
                                            NpcVec4{321.0f, 151.0f, 0.0f, 1.0f});
    for (auto _ : state) {
        benchmark::DoNotOptimize(coop_partner_route_exists(l.graph, t, l.tuning, l.host));
    }
}
BENCHMARK(BM_PartnerRouteTest);

// A climb from the grid onto open ground above it: joined at its start,
// with a trail prefix of none; the graph is put back between iterations.
void BM_CrumbInstall(benchmark::State& state) {
    BenchLevel l = bench_level();
    const CoopTraversal t =
        bench_traversal(CoopLinkType::climb, NpcVec4{301.0f, 151.0f, 0.0f, 1.0f},
                        NpcVec4{301.0f, 155.0f, 12.0f, 1.0f});
    const std::int32_t count = l.graph.node_count();
    const std::vector<std::int32_t> remembered;
    std::string reason;
    for (auto _ : state) {
        CoopCrumbChain chain;
        coop_install_crumb(chain, l.graph, l.base, l.base, t, l.tuning, l.host, l.next_id,
                           remembered, reason);
        benchmark::DoNotOptimize(chain.installed);
        state.PauseTiming();
        l.graph.nodes.resize(static_cast<std::size_t>(count));
        for (const std::int32_t j : chain.joins) {
            if (j < l.base) l.graph.extra_links[static_cast<std::size_t>(j)].clear();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CrumbInstall);

}  // namespace
