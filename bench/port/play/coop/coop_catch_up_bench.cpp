// The catch-up test and the trail for three partners over 10,000 frames of
// a player walking a circle, beside a flat loop doing the same distance
// sums and point appends; and the candidate places on a 20,000-node graph
// beside a flat band filter over the same node records. Each should cost
// at most four times its flat loop.

#include "coop_catch_up.h"

#include <benchmark/benchmark.h>

#include "coop_bench_graph.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace tovik;

constexpr int kFrames = 10000;
constexpr int kPartners = 3;
constexpr int kNodes = 20000;

CoopPoint catch_up_player_at(int frame) {
    const float a = static_cast<float>(frame) * 0.01f;
    return {40.0f * std::cos(a), 40.0f * std::sin(a), 0.0f, 1.0f};
}

const CoopPoint kLagging[kPartners] = {{200, 0, 0, 1}, {0, 210, 0, 1}, {-220, 0, 5, 1}};

void BM_CatchUpTestAndTrailThreePartners(benchmark::State& state) {
    const CoopCatchUpSettings settings;
    for (auto _ : state) {
        CoopCatchUpState partners[kPartners];
        int due = 0;
        for (int f = 0; f < kFrames; ++f) {
            const CoopPoint player = catch_up_player_at(f);
            for (CoopCatchUpState& partner : partners) {
                partner.record_trail(settings, player, static_cast<std::uint32_t>(f), true);
            }
            for (int n = 0; n < kPartners; ++n) {
                due += partners[n].due(settings, kLagging[n], player, 3.0f, 1.0f / 60.0f, false) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(due);
    }
}
BENCHMARK(BM_CatchUpTestAndTrailThreePartners);

// The same per-frame work without the state machine: two 3-D distances per
// partner and a bounded trail kept by erasing its front.
void BM_FlatCatchUpLoop(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<CoopPoint> trails[kPartners];
        float sum = 0;
        for (int f = 0; f < kFrames; ++f) {
            const CoopPoint player = catch_up_player_at(f);
            for (int n = 0; n < kPartners; ++n) {
                if (f % 10 == 0) {
                    trails[n].push_back(player);
                    if (trails[n].size() > 192) trails[n].erase(trails[n].begin());
                }
                const CoopPoint& p = kLagging[n];
                const float dx = p[0] - player[0], dy = p[1] - player[1], dz = p[2] - player[2];
                sum += std::sqrt(dx * dx + dy * dy + dz * dz) + std::sqrt(dx * dx + dy * dy);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FlatCatchUpLoop);

const CoopPoint kPlayer{0, 0, 4, 1};

void BM_CatchUpPlaces20000Nodes(benchmark::State& state) {
    const NpcNodeGraph graph = coop_bench_ring_graph(kNodes, 20261219, 60.0f, 8.0f);
    CoopCatchUpState catch_up;
    for (int f = 0; f < 2000; f += 10) catch_up.trail.push_back(catch_up_player_at(f));
    const CoopCatchUpSettings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(coop_catch_up_places(catch_up, settings, graph, kPlayer, 3.0f, {}));
    }
}
BENCHMARK(BM_CatchUpPlaces20000Nodes);

// The flat filter: one pass over the same records with the band and height
// tests, then a sort of what passed.
void BM_FlatBandFilter20000Nodes(benchmark::State& state) {
    const NpcNodeGraph graph = coop_bench_ring_graph(kNodes, 20261219, 60.0f, 8.0f);
    for (auto _ : state) {
        std::vector<std::pair<float, int>> band;
        for (int i = 0; i < kNodes; ++i) {
            const auto& p = graph.nodes[static_cast<std::size_t>(i)].position;
            const float dx = p[0] - kPlayer[0], dy = p[1] - kPlayer[1];
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d >= 4.0f && d <= 12.0f && std::fabs(p[2] - kPlayer[2]) <= 3.0f) band.push_back({d, i});
        }
        std::sort(band.begin(), band.end());
        benchmark::DoNotOptimize(band);
    }
}
BENCHMARK(BM_FlatBandFilter20000Nodes);

}  // namespace
