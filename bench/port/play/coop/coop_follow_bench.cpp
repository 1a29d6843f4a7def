// One follow decision for each of three partners on a 20,000-node graph
// (the player far from every partner, so each decision runs its crawl-hold
// scan and the spaced, plain and candidate searches) beside the floor of
// those linear scans: a flat nearest-node loop over the same node records.
// The decisions should cost at most four times the flat loop.

#include "coop_follow.h"

#include <benchmark/benchmark.h>

#include "coop_bench_graph.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace tovik;

constexpr int kNodes = 20000;
constexpr int kPartners = 3;

const CoopPoint kPlayer{0, 0, 10, 1};
const CoopPoint kPartnerAt[kPartners] = {{60, 0, 10, 1}, {0, 70, 10, 1}, {-80, 0, 10, 1}};

void BM_FollowDecisionThreePartners(benchmark::State& state) {
    const NpcNodeGraph graph = coop_bench_ring_graph(kNodes, 20261218, 500.0f, 30.0f);
    CoopFollowSettings settings;
    std::uint32_t frame = 0;
    for (auto _ : state) {
        for (int n = 0; n < kPartners; ++n) {
            settings.others.assign(kPartnerAt, kPartnerAt + n);
            CoopFollowState follow;  // fresh: every call decides
            benchmark::DoNotOptimize(coop_partner_follow_update(follow, settings, graph,
                                                                kPartnerAt[n], kPlayer, frame, {}));
        }
        ++frame;
    }
}
BENCHMARK(BM_FollowDecisionThreePartners);

// The flat loop: for each partner, one pass over the same records with the
// nearest-node test, no graph or link checks.
void BM_FlatNearestNodeLoop(benchmark::State& state) {
    const NpcNodeGraph graph = coop_bench_ring_graph(kNodes, 20261218, 500.0f, 30.0f);
    for (auto _ : state) {
        for (int n = 0; n < kPartners; ++n) {
            int best = -1;
            float best_d = 0;
            for (int i = 0; i < kNodes; ++i) {
                const auto& p = graph.nodes[static_cast<std::size_t>(i)].position;
                if (std::fabs(p[2] - kPlayer[2]) > 3.0f) continue;
                const float dx = p[0] - kPlayer[0];
                const float dy = p[1] - kPlayer[1];
                const float d = std::sqrt(dx * dx + dy * dy);
                if (best < 0 || d < best_d) {
                    best = i;
                    best_d = d;
                }
            }
            benchmark::DoNotOptimize(best);
        }
    }
}
BENCHMARK(BM_FlatNearestNodeLoop);

}  // namespace
