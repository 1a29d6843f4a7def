// The nearest disc vertex of every replacement vertex: through the vertex
// grid (built inside the timing) beside a full scan of the disc's vertices,
// for a 20,000-vertex disc model and a 20,000-vertex replacement.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "colour_patches.h"

namespace {

using namespace tovik;

// Times two searches over the same data: both benchmarks take their disc and their queries from
// lists that are made from fixed seeds and kept in function statics. The points fill a flat slab,
// 400 across in x and y but only 40 in z. Each benchmark adds up the vertex indexes it finds and
// passes the sum to DoNotOptimize, so the compiler cannot drop the searches.
std::vector<WxmVertex> scattered(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> spread(-200, 200);
    std::vector<WxmVertex> list(count);
    for (WxmVertex& v : list) {
        v.x = spread(random), v.y = spread(random), v.z = spread(random) * 0.1f;
        v.red = v.green = v.blue = 1;
    }
    return list;
}

const std::vector<WxmVertex>& disc() {
    static const auto list = scattered(20000, 1);
    return list;
}

// The seed differs from the disc's, so the queries are other points than the disc's own vertices.
const std::vector<WxmVertex>& queries() {
    static const auto list = scattered(20000, 2);
    return list;
}

void BM_NearestThroughGrid(benchmark::State& state) {
    for (auto _ : state) {
        const mods::VertexGrid grid = mods::build_vertex_grid(disc());
        std::int64_t sum = 0;
        for (const WxmVertex& q : queries()) sum += mods::nearest_disc_vertex(grid, q);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NearestThroughGrid)->Unit(benchmark::kMillisecond);

void BM_NearestByFullScan(benchmark::State& state) {
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const WxmVertex& q : queries()) {
            std::int64_t best = -1;
            double best_d = 0;
            for (std::size_t i = 0; i < disc().size(); ++i) {
                const WxmVertex& v = disc()[i];
                const double dx = v.x - q.x, dy = v.y - q.y, dz = v.z - q.z;
                const double d = dx * dx + dy * dy + dz * dz;
                // A negative best means nothing has been taken yet, so the first vertex is
                // accepted at any distance. The strict comparison then keeps the lowest index when
                // two vertices are equally near.
                if (best < 0 || d < best_d) best = static_cast<std::int64_t>(i), best_d = d;
            }
            sum += best;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NearestByFullScan)->Unit(benchmark::kMillisecond);

}  // namespace
