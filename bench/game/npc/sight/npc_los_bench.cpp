// Thirty mode-1 requests a frame through the LOS manager (submit, then the
// update answers them all through the standard provider) beside thirty bare
// world_los_query calls on the same segments: the physical limit, since every
// request costs one query.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "col5_fixture.h"
#include "npc_los_service.h"
#include "solo_los_world.h"

namespace {

using namespace tovik;

// Holds two generated collision geometries and thirty segments, built once and shared by both
// benchmarks. Each segment is a start point with w 1 and a displacement with w 0, not a pair of
// end points. One benchmark sends the segments through the service and collects hits in a
// callback, while the other calls the query directly. The random engine makes the geometries
// first, so changing them also changes the segments.
struct Level {
    SoloCollisionWorld collision;
    std::vector<std::pair<LosVec4, LosVec4>> segments;
    Level() {
        std::mt19937 rng(130);
        for (int g = 0; g < 2; ++g) {
            collision.add_geometry(test::write_col5(test::random_col5(rng, 2000)).bytes,
                                   "level" + std::to_string(g), std::nullopt);
        }
        std::uniform_real_distribution<float> at(0.0f, 100.0f), step(-30.0f, 30.0f);
        for (int i = 0; i < 30; ++i) {
            segments.push_back(
                {{at(rng), at(rng), at(rng), 1.0f}, {step(rng), step(rng), step(rng), 0.0f}});
        }
    }
};

Level& level() {
    static Level l;
    return l;
}

// One iteration submits the whole set and then calls update once, so its time covers thirty
// requests and compares directly with one iteration of the bare loop. The provider and the service
// are made once, outside the timing.
void BM_LosServiceModeOne(benchmark::State& state) {
    Level& l = level();
    const NpcLosWorld world = solo_los_world(l.collision);
    const NpcLosProvider provider = npc_los_provider(world);
    NpcLosService service;
    std::int64_t hits = 0;
    const auto callback = [&hits](const NpcLosResult& r) { hits += r.hit; };
    for (auto _ : state) {
        for (const auto& [from, delta] : l.segments) {
            NpcLosRequest r;
            r.from = from;
            r.delta = delta;
            r.callback = callback;
            r.mode = 1;
            service.submit(r);
        }
        service.update(provider);
    }
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_LosServiceModeOne);

void BM_BareWorldLosQuery(benchmark::State& state) {
    Level& l = level();
    const NpcLosWorld world = solo_los_world(l.collision);
    std::int64_t hits = 0;
    for (auto _ : state) {
        for (const auto& [from, delta] : l.segments) {
            WorldLosQuery q;
            q.from = from;
            q.delta = delta;
            hits += world_los_query(world, q).hit;
        }
    }
    // Keeps the sum in use, so the compiler cannot drop the queries as unread work.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BareWorldLosQuery);

}  // namespace
