// An actor-sized box walking through a 200,000-triangle level, queried every
// frame: the collision world with scratch reuse, without it, and beside them
// the bare gather-index query the world runs underneath. Then a candidate
// batch built from the answers, beside a plain copy of the same records.
// Goals: reuse at least 3x the fresh expand; the batch at least half the
// speed of memcpy.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "col5_fixture.h"
#include "solo_collision_world.h"

namespace {

constexpr int kFrames = 2000;

struct Level {
    tovik::SoloCollisionWorld world;
    std::shared_ptr<const tovik::Col5Index> index;
    std::vector<tovik::Bounds> path;  // one box a frame
    std::vector<tovik::ExpandedCollisionTriangle> answer;
};

// A 40-vertex lattice (39^3 unit cells) of 200,000 triangles; the actor's
// box, 1 x 1 x 2 units, moves a tenth of a unit a frame along a diagonal.
const Level& level() {
    static const Level built = [] {
        Level out;
        std::vector<std::uint8_t> bytes =
            tovik::test::write_col5(tovik::test::lattice_col5(40, 200000, 3)).bytes;
        out.index = tovik::build_col5_index(bytes);
        out.world.add_geometry(std::move(bytes), "level", std::nullopt);
        for (int f = 0; f < kFrames; ++f) {
            const float s = 2.0f + 0.1f * float(f % 300);
            out.path.push_back({{s, s * 0.5f + 3.0f, 10.0f}, {s + 1.0f, s * 0.5f + 4.0f, 12.0f}});
        }
        out.answer = out.world.gather({{0, 0, 0}, {39, 39, 39}});
        return out;
    }();
    return built;
}

void run_frames(benchmark::State& state, bool reuse) {
    const Level& l = level();
    tovik::SoloCollisionWorld::ExpandScratch scratch;
    scratch.reuse = reuse;
    std::uint64_t found = 0;
    for (auto _ : state)
        for (const tovik::Bounds& box : l.path) found += l.world.expand(box, scratch, 0).size();
    benchmark::DoNotOptimize(found);
    state.counters["triangles_per_frame"] =
        double(found) / double(state.iterations() * l.path.size());
    state.SetItemsProcessed(state.iterations() * std::int64_t(l.path.size()));
}

void BM_ExpandWithReuse(benchmark::State& state) {
    run_frames(state, true);
}
BENCHMARK(BM_ExpandWithReuse)->Unit(benchmark::kMicrosecond);

void BM_ExpandFresh(benchmark::State& state) {
    run_frames(state, false);
}
BENCHMARK(BM_ExpandFresh)->Unit(benchmark::kMicrosecond);

// The index query alone: what every expand pays before any triangle is read.
void BM_IndexGatherFlat(benchmark::State& state) {
    const Level& l = level();
    tovik::Col5QueryResult result;
    std::uint64_t found = 0;
    for (auto _ : state)
        for (const tovik::Bounds& box : l.path) {
            tovik::query_col5(*l.index, {box.min, box.max}, 0, result);
            found += result.triangles.size();
        }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * std::int64_t(l.path.size()));
}
BENCHMARK(BM_IndexGatherFlat)->Unit(benchmark::kMicrosecond);

void BM_CandidateBatch(benchmark::State& state) {
    const Level& l = level();
    tovik::CollisionCandidateBatch batch;
    for (auto _ : state) {
        tovik::CollisionCandidateBatch::xyz_query(l.answer, batch);
        benchmark::DoNotOptimize(batch.candidates.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(l.answer.size()));
}
BENCHMARK(BM_CandidateBatch)->Unit(benchmark::kMicrosecond);

void BM_MemcpyRecords(benchmark::State& state) {
    const Level& l = level();
    std::vector<tovik::ExpandedCollisionTriangle> copy(l.answer.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), l.answer.data(), l.answer.size() * sizeof(l.answer[0]));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(l.answer.size()));
}
BENCHMARK(BM_MemcpyRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
