// A slide query over a crowd of candidates of which only one in a hundred
// lies in the swept box, beside a flat loop that reads each candidate's flags
// and box and nothing more: the least any cull of the crowd could cost.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "slide_query.h"

namespace {

using namespace tovik;

constexpr int kCandidates = 10000;

SlideQuerySetup falling_sphere() {
    SlideQuerySetup s;
    s.position = {0.0f, 0.0f, 2.0f};
    s.requested_motion = {0.0f, 0.0f, -3.0f};
    s.radius = 1.0f;
    s.min_approach = -0.1f;
    s.slide_approach = 2.0f;
    s.max_end_distance = 1.0f;
    s.excluded_flags = FaceCandidate::kWater;
    return s;
}

// Small floor triangles: every hundredth under the falling sphere, inside its
// swept box; the rest scattered far outside it.
std::vector<FaceCandidate> crowd() {
    std::mt19937 rng(9141);
    std::uniform_real_distribution<float> far(20.0f, 200.0f);
    std::uniform_real_distribution<float> near(-0.5f, 0.5f);
    std::uniform_int_distribution<int> sign(0, 1);
    std::vector<FaceCandidate> out;
    for (int i = 0; i < kCandidates; ++i) {
        float x, y, z;
        if (i % 100 == 0) {
            x = near(rng), y = near(rng), z = -0.5f + near(rng);
        } else {
            x = sign(rng) ? far(rng) : -far(rng), y = sign(rng) ? far(rng) : -far(rng);
            z = near(rng);
        }
        out.push_back({{x - 0.2f, y - 0.2f, z}, {x + 0.2f, y - 0.2f, z}, {x, y + 0.2f, z},
                       {0.0f, 0.0f, 1.0f}, 0, std::uint32_t(i), 0});
    }
    return out;
}

void BM_SlideQueryCrowd(benchmark::State& state) {
    std::vector<FaceCandidate> faces = crowd();
    for (auto _ : state) {
        SlideQuery q = start_slide_query(falling_sphere(), 0.0f, false, 4);
        run_slide_query(q, faces);
        // Each floor met lowers the box's top, so later ones below it drop out.
        if (!q.has_hit || q.faces_in_bounds > kCandidates / 100) state.SkipWithError("wrong cull");
        benchmark::DoNotOptimize(q.motion);
    }
    state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(BM_SlideQueryCrowd);

void BM_SlideQueryFlatCull(benchmark::State& state) {
    const std::vector<FaceCandidate> faces = crowd();
    const SlideQuery q = start_slide_query(falling_sphere(), 0.0f, false, 4);
    for (auto _ : state) {
        int inside = 0;
        for (const FaceCandidate& c : faces) {
            if (c.flags & q.excluded_flags) continue;
            bool in = true;
            for (int k = 0; k < 3; ++k) {
                const float lo = std::min({c.vertex0[k], c.vertex1[k], c.vertex2[k]});
                const float hi = std::max({c.vertex0[k], c.vertex1[k], c.vertex2[k]});
                in = in && hi >= q.bounds[k] && lo <= q.bounds[3 + k];
            }
            inside += in;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(BM_SlideQueryFlatCull);

}  // namespace
