// The A* route search over generated 400-node graphs (every node linked to
// its six nearest, straight-line costs) beside Boost Graph's astar_search on
// the same graph, weights and heuristic, stopping at the goal as its
// documentation shows. The route search also writes the route into a buffer
// and answers the NPC; its heap allocations per search are counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "heap_counter.h"
#include "npc_route_manager.h"

#ifdef TOVIK_HAVE_BOOST_GRAPH
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#endif

namespace {

using namespace tovik;

// Builds one random node graph and a list of start and goal pairs, then times two searches over
// them. The pairs are chosen by running the route manager itself and keeping those it answers with
// an event of kind 2, so both benchmarks work through the same pairs in the same order. Each
// benchmark fetches the shared level before its timed loop, which keeps the building out of the
// measurement. The Boost half turns the same links into its own graph.
constexpr int kNodes = 400;

struct Level {
    NpcNodeGraph graph;
    NpcRegionGroups regions;
    std::vector<std::pair<std::int32_t, std::int32_t>> queries;
};

// Serves as the neighbour order, the Boost edge weight and the Boost heuristic. Since all are
// straight lines, the heuristic does not exceed the length of a path to the goal, apart from
// rounding.
float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

// Built once by the first caller. The engine's seed is fixed, and positions are drawn before
// queries, so an extra draw in the node loop changes the queries as well.
const Level& level() {
    static const Level l = [] {
        Level out;
        std::mt19937 rng(400);
        std::uniform_real_distribution<float> xy(0.0f, 300.0f), z(0.0f, 8.0f);
        for (int i = 0; i < kNodes; ++i) {
            NpcPathNode n;
            n.position = {xy(rng), xy(rng), z(rng)};
            n.flags = 0x80;
            n.region = 0;
            out.graph.nodes.push_back(n);
        }
        for (int i = 0; i < kNodes; ++i) {
            std::vector<int> order(kNodes);
            for (int j = 0; j < kNodes; ++j) order[j] = j;
            const auto& p = out.graph.nodes[i].position;
            std::sort(order.begin(), order.end(), [&](int a, int b) {
                return distance(p, out.graph.nodes[a].position) <
                       distance(p, out.graph.nodes[b].position);
            });
            // The node itself sorts first at distance 0, so its neighbours are order[1] to
            // order[6]. Links run one way: node 7 may be among the six nearest of node 3 without
            // the reverse holding.
            for (int k = 1; k <= 6; ++k) out.graph.nodes[i].links.push_back({order[k], 0});
        }
        out.regions.groups.emplace_back();
        for (int i = 0; i < kNodes; ++i) out.regions.groups[0].push_back(std::uint32_t(i));
        // Queries the route search answers with a route (a search that would
        // need more than the 400-entry table is left out for both).
        NpcRouteManager m(&out.graph, &out.regions);
        auto client = std::make_shared<NpcRouteClient>();
        bool ready = false;
        client->position = [] { return NpcVec4{0, 0, 0, 1}; };
        // The flag is read as soon as request_route returns, so the event has to arrive during the
        // call. It is cleared before each request, or an earlier success would admit the next
        // pair.
        client->path_events = [&](const NpcPathEvent& e) { ready = e.kind == 2; };
        auto buffer = std::make_shared<NpcRouteBuffer>();
        // One entry for each node, so a route that repeats no node fits.
        buffer->capacity = kNodes;
        buffer->active = 1;
        while (out.queries.size() < 64) {
            const auto s = std::int32_t(rng() % kNodes), t = std::int32_t(rng() % kNodes);
            if (s == t) continue;
            ready = false;
            m.request_route(client, s, -1, 0, t, -1, std::nullopt, buffer);
            if (ready) out.queries.emplace_back(s, t);
        }
        return out;
    }();
    return l;
}

void BM_RouteSearch(benchmark::State& state) {
    const Level& l = level();
    NpcRouteManager m(&l.graph, const_cast<NpcRegionGroups*>(&l.regions));
    auto client = std::make_shared<NpcRouteClient>();
    std::int64_t found = 0;
    client->position = [] { return NpcVec4{0, 0, 0, 1}; };
    client->path_events = [&](const NpcPathEvent& e) { found += e.kind == 2; };
    auto buffer = std::make_shared<NpcRouteBuffer>();
    buffer->capacity = kNodes;
    buffer->active = 1;
    std::size_t q = 0;
    // One pass to let the lists reach their size.
    for (const auto& [s, t] : l.queries)
        m.request_route(client, s, -1, 0, t, -1, std::nullopt, buffer);
    // Read after the warming pass, so setup and first growth stay out of the count.
    const std::uint64_t allocations = bench::heap_allocations();
    std::int64_t searches = 0;
    for (auto _ : state) {
        const auto& [s, t] = l.queries[q++ % l.queries.size()];
        benchmark::DoNotOptimize(m.request_route(client, s, -1, 0, t, -1, std::nullopt, buffer));
        ++searches;
    }
    // The divisor is at least 1, so a run without searches does not divide by zero.
    state.counters["allocs/search"] = double(bench::heap_allocations() - allocations) /
                                      double(std::max<std::int64_t>(searches, 1));
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_RouteSearch);

#ifdef TOVIK_HAVE_BOOST_GRAPH
using BoostGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                          boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<BoostGraph>::vertex_descriptor;

// Thrown to leave astar_search early. It carries nothing, because the path is already in the
// predecessor map.
struct FoundGoal {};

class Heuristic : public boost::astar_heuristic<BoostGraph, float> {
public:
    Heuristic(const NpcNodeGraph& g, Vertex goal) : g_(&g), goal_(goal) {}
    float operator()(Vertex v) const {
        return distance(g_->nodes[v].position, g_->nodes[goal_].position);
    }

private:
    const NpcNodeGraph* g_;
    Vertex goal_;
};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(Vertex goal) : goal_(goal) {}
    // Runs when a vertex is taken from the queue, not when it is first reached. With this
    // heuristic the goal's cost is settled by then, so stopping here still gives a shortest path.
    void examine_vertex(Vertex v, const BoostGraph&) const {
        if (v == goal_) throw FoundGoal{};
    }

private:
    Vertex goal_;
};

void BM_BoostAstar(benchmark::State& state) {
    const Level& l = level();
    BoostGraph g(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        for (const NpcNodeLink& link : l.graph.nodes[i].links) {
            // Vertex numbers equal node indexes, so the queries and the heuristic need no
            // translation. The edge goes only from i to the target, as the link does.
            boost::add_edge(
                Vertex(i), Vertex(link.target),
                distance(l.graph.nodes[i].position, l.graph.nodes[link.target].position), g);
        }
    }
    std::vector<Vertex> parent(kNodes);
    // Reused between searches without clearing, since astar_search initialises its maps at the
    // start of each call.
    std::vector<float> cost(kNodes), estimate(kNodes);
    std::size_t q = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        const auto& [s, t] = l.queries[q++ % l.queries.size()];
        try {
            boost::astar_search(g, Vertex(s), Heuristic(l.graph, Vertex(t)),
                                boost::predecessor_map(parent.data())
                                    .distance_map(cost.data())
                                    .rank_map(estimate.data())
                                    .visitor(StopAtGoal(Vertex(t))));
        } catch (const FoundGoal&) {
            ++found;
        }
        benchmark::DoNotOptimize(parent.data());
    }
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_BoostAstar);
#endif

}  // namespace
