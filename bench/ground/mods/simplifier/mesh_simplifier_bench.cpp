// The mesh simplifier beside meshoptimizer: a 500,000-triangle relief grid
// taken to every level of detail by simplify_mesh, and by meshopt_simplify
// from the full mesh to the same triangle counts. Each reports, per level,
// the largest height distance of the input's vertices from the level's
// surface, so the quality stands beside the speed.

#include <benchmark/benchmark.h>

#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "mesh_simplifier.h"

namespace {

using namespace tovik;
using Triangles = std::vector<std::array<std::uint32_t, 3>>;

// Measures two simplifiers for speed and then for quality on one shared grid mesh. The levels from
// our_levels set the triangle counts that meshoptimizer has to aim for, so level i of one stands
// against level i of the other. After its timed loop each benchmark passes the last iteration's
// levels to largest_distance, which keeps the costly quality check out of the timing.
constexpr mods::SimplifyOptions kOptions{0.25f, 512, 0.1f, 6};

const test::TriangleMesh& input() {
    static const test::TriangleMesh mesh = test::grid_mesh(500, 500, 9, 1.0f, 0xFFFFFFFFu, 0.002f);
    return mesh;
}

// Computed once and kept apart from the levels that BM_SimplifyMesh times, so the other benchmark
// has its targets even when it runs alone.
const std::vector<mods::SimplifiedLevel>& our_levels() {
    static const auto levels = mods::simplify_mesh(input().positions, input().triangles, kOptions);
    return levels;
}

// The largest vertical distance of an input vertex from the level's surface
// over the square the grid covers (x and y from 0 to 10), through buckets.
double largest_distance(const Triangles& level) {
    const auto& p = input().positions;
    constexpr int kBuckets = 256;
    constexpr double kCell = 10.0 / kBuckets;
    std::vector<std::vector<std::uint32_t>> buckets(kBuckets * kBuckets);
    // The clamp takes in the far edge: 10 / kCell is 256, one past the last bucket, and becomes
    // 255.
    const auto bucket_of = [](double v) { return std::clamp(static_cast<int>(v / kCell), 0, kBuckets - 1); };
    for (std::uint32_t i = 0; i < level.size(); ++i) {
        const auto& t = level[i];
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
        for (const std::uint32_t v : t) {
            x0 = std::min<double>(x0, p[v][0]), x1 = std::max<double>(x1, p[v][0]);
            y0 = std::min<double>(y0, p[v][1]), y1 = std::max<double>(y1, p[v][1]);
        }
        // A triangle is entered in each bucket its bounding box touches, so a vertex need look
        // only in its own bucket to meet every triangle that could cover it.
        for (int by = bucket_of(y0); by <= bucket_of(y1); ++by)
            for (int bx = bucket_of(x0); bx <= bucket_of(x1); ++bx) buckets[by * kBuckets + bx].push_back(i);
    }
    double largest = 0;
    for (const auto& q : p) {
        double best = 1e30;
        for (const std::uint32_t i : buckets[bucket_of(q[1]) * kBuckets + bucket_of(q[0])]) {
            const auto& a = p[level[i][0]];
            const auto& b = p[level[i][1]];
            const auto& c = p[level[i][2]];
            // Twice the signed area of the triangle seen from above. It is zero for a triangle
            // that is upright or collapsed, which has no height to give at a point and would cause
            // a division by zero.
            const double d = (double(b[1]) - c[1]) * (double(a[0]) - c[0]) + (double(c[0]) - b[0]) * (double(a[1]) - c[1]);
            if (d == 0) continue;
            // The weights of the corners at q. With a at (0,0), b at (1,0), c at (0,1) and q at
            // (0.25,0.25), d is 1 and the weights are 0.5, 0.25 and 0.25.
            const double l0 = ((double(b[1]) - c[1]) * (q[0] - c[0]) + (double(c[0]) - b[0]) * (q[1] - c[1])) / d;
            const double l1 = ((double(c[1]) - a[1]) * (q[0] - c[0]) + (double(a[0]) - c[0]) * (q[1] - c[1])) / d;
            const double l2 = 1 - l0 - l1;
            // A negative weight puts q outside. The small slack keeps a vertex on a shared edge
            // from being refused by both neighbours through rounding.
            if (l0 < -1e-9 || l1 < -1e-9 || l2 < -1e-9) continue;
            // Where several triangles cover q, the nearest one counts.
            best = std::min(best, std::abs(q[2] - (l0 * a[2] + l1 * b[2] + l2 * c[2])));
        }
        // A vertex that no triangle covers still has 1e30 here and is left out of the result.
        if (best < 1e30) largest = std::max(largest, best);
    }
    return largest;
}

void BM_SimplifyMesh(benchmark::State& state) {
    const auto& mesh = input();
    std::vector<mods::SimplifiedLevel> levels;
    for (auto _ : state) {
        levels = mods::simplify_mesh(mesh.positions, mesh.triangles, kOptions);
        benchmark::DoNotOptimize(levels.data());
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        state.counters["tris_" + std::to_string(i)] = static_cast<double>(levels[i].triangles.size());
        state.counters["dist_" + std::to_string(i)] = largest_distance(levels[i].triangles);
    }
}
BENCHMARK(BM_SimplifyMesh)->Unit(benchmark::kMillisecond);

void BM_MeshoptSimplify(benchmark::State& state) {
    const auto& mesh = input();
    const auto& ours = our_levels();
    // Reads the triples as one flat index list, which relies on the arrays lying end to end
    // without padding.
    const auto* indices = reinterpret_cast<const unsigned int*>(mesh.triangles.data());
    std::vector<Triangles> levels(ours.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < ours.size(); ++i) {
            // The destination needs room for the full index list, not just the target. The shrink
            // below keeps the capacity, so later iterations do not allocate again.
            levels[i].resize(mesh.triangles.size());
            // Each level starts again from the full mesh. Sizes are given in indexes, three to a
            // triangle, and the returned count is too.
            const std::size_t count = meshopt_simplify(
                reinterpret_cast<unsigned int*>(levels[i].data()), indices, mesh.triangles.size() * 3,
                mesh.positions[0].data(), mesh.positions.size(), sizeof(float) * 3,
                ours[i].triangles.size() * 3, 1.0f, 0, nullptr);
            levels[i].resize(count / 3);
        }
        benchmark::DoNotOptimize(levels.data());
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        state.counters["tris_" + std::to_string(i)] = static_cast<double>(levels[i].size());
        state.counters["dist_" + std::to_string(i)] = largest_distance(levels[i]);
    }
}
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond);

}  // namespace
